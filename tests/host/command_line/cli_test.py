#!/usr/bin/python3
"""The panelhost command line, run through the ./panelhost wrapper as a panel
designer would, with Linux paths.

usage: cli_test.py PATH/TO/panelhost FIXTURE_DIR BROKEN_DIR

BROKEN_DIR holds break_records.py's broken copies of the real modules and
their table, cases.tsv."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import host_process  # noqa: E402
from live_client import LivePanel  # noqa: E402

WRAPPER, FIXTURES, BROKEN = None, None, None
run = None  # host_process.Wrapper(WRAPPER)


def fixture(name):
    return os.path.join(FIXTURES, name)


class Preview(unittest.TestCase):
    def test_png_of_the_drawn_frame_at_a_relative_linux_path(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run(fixture("frame_fixture.gau"), "--set", "5=1", "--set", "7=60", "--png", "out.png", cwd=tmp)
            self.assertEqual(r.returncode, 0, r.stderr)
            im = Image.open(os.path.join(tmp, "out.png")).convert("RGBA")
            self.assertEqual(im.size, (64, 48))
            self.assertEqual(im.getpixel((50, 40)), (100, 100, 100, 255))  # background
            self.assertEqual(im.getpixel((29, 19)), (0, 200, 0, 255))      # icon state 1
            self.assertEqual(im.getpixel((40, 24)), (255, 255, 255, 255))  # needle pointing right
            self.assertEqual(im.getpixel((0, 0))[3], 0)                    # see-through black

    def test_steps_run_in_the_order_given(self):
        with tempfile.TemporaryDirectory() as tmp:
            a, b = os.path.join(tmp, "a.png"), os.path.join(tmp, "b.png")
            r = run(fixture("frame_fixture.gau"), "--set", "5=0", "--png", a, "--set", "5=1", "--update", "1",
                    "--png", b)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(Image.open(a).convert("RGBA").getpixel((29, 19)), (200, 0, 0, 255))
            self.assertEqual(Image.open(b).convert("RGBA").getpixel((29, 19)), (0, 200, 0, 255))

    def test_trace_prints_the_service_calls(self):
        r = run(fixture("frame_fixture.gau"), "--trace")
        self.assertEqual(r.returncode, 0, r.stderr)
        for text in ["-> install", "element_list_install(", "mouse_list_register(", "-> kill", "element_list_kill("]:
            self.assertIn(text, r.stdout)


class VariablesKeysAndClicks(unittest.TestCase):
    def test_two_modules_share_named_variables(self):
        r = run(fixture("partner_fixture.gau"), fixture("pump_fixture.gau"), "--set", "900=3", "--update", "2",
                "--print-vars")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("var ign1_light = 3\n", r.stdout)
        self.assertIn("var pump1_ok = 3\n", r.stdout)

    def test_provided_and_written_variables(self):
        r = run(fixture("pump_fixture.gau"), "--provide", "ign1_light=0", "--var", "pump1_ok=9", "--update", "1",
                "--print-vars")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("var ign1_light = 9\n", r.stdout)

    def test_writing_an_unregistered_variable_is_an_error(self):
        r = run(fixture("pump_fixture.gau"), "--var", "nobody=1")
        self.assertEqual(r.returncode, 1)
        self.assertIn('no variable named "nobody"', r.stderr)

    def test_clicks_and_key_events(self):
        r = run(fixture("frame_fixture.gau"), "--click", "15,8", "--click", "45,45", "--print-keys")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("click 15,8 on \"Frame Fixture\": mouse callback returned 11", r.stdout)
        self.assertIn("click 45,45 on \"Frame Fixture\": no click area", r.stdout)
        self.assertIn("key event 0xA1 (161), parameter 15\n", r.stdout)
        self.assertIn("key event 0xA2 (162), parameter 8\n", r.stdout)


def broken(name):
    return os.path.join(BROKEN, name)


class BadInput(unittest.TestCase):
    def test_each_is_one_error_line_and_exit_1(self):
        cases = [
            (fixture("not_pe.gau"), [], "not a PE file"),
            (fixture("pe64.gau"), [], "64-bit"),
            (fixture("missing.gau"), [], "cannot open"),
            # Names Windows opens as devices: the host would wait on a port for good.
            (fixture("COM1.gau"), [], "COM1.gau: a Windows device name (COM1), not a file"),
            (fixture("aux"), [], "aux: a Windows device name (AUX), not a file"),
            (FIXTURES, [], "a folder, not a file"),
            (fixture("fixture_no_linkage.gau"), [], "no export named Linkage"),
            # The frame fixture with one record field broken (break_records.py).
            (broken("link_tag_18.gau"), [], "link_tag is 18"),
            (broken("next_list_at_the_root_list.gau"), [], "loops back"),
            (broken("needle_bitmap_9999.gau"), [], "bitmap resource 9999"),
            # Callbacks built cdecl where stdcall is due.
            (fixture("fault_cdecl_callbacks.gau"), [],
             'gauge "Frame Fixture": needle 8300: value_callback left ESP 4 bytes low'),
            (fixture("fault_cdecl_callbacks.gau"), ["--click", "30,12"],
             'gauge "Frame Fixture": mouse list record 2 (click area 20,10 20x10): mouse_callback left ESP 8 bytes low'),
            (fixture("fault_cdecl_install.gau"), [], 'gauge "Frame Fixture": install callback left ESP 4 bytes low'),
        ]
        for path, args, expected in cases:
            with self.subTest(os.path.basename(path), args=args):
                r = run(path, *args)
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("panelhost: error: "), lines[0])
                self.assertIn(expected, lines[0])

    def test_a_call_into_a_slot_the_host_does_not_offer_names_its_offset(self):
        r = run(fixture("fault_stray_slot.gau"), "--query")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("service slot 0x78", r.stderr)

    def test_a_fault_inside_a_gauge_is_one_error_line_and_exit_4(self):
        r = run(fixture("fault_crash.gau"))
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("exception 0xC0000005", r.stderr)

    def test_a_callback_that_never_returns_is_one_error_line_and_exit_5(self):
        # The variant's click area A and its value callbacks given a value
        # below 0 spin for ever; the host's output until then still comes.
        stuck = fixture("fault_never_returns.gau")
        cases = [
            (["--click", "30,12", "--click", "15,8"], 'click 30,12 on "Frame Fixture": mouse callback returned 22\n',
             'gauge "Frame Fixture": mouse list record 1 (click area 10,5 20x10): mouse_callback has not returned after 1 s'),
            (["--update", "1", "--set", "7=-1", "--update", "1"], "",
             'gauge "Frame Fixture": needle 8300: value_callback has not returned after 1 s'),
        ]
        for args, stdout, line in cases:
            with self.subTest(args=args):
                r = run(stuck, "--watchdog", "1", *args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (5, stdout, "panelhost: error: " + line + "\n"))

    def test_with_the_watchdog_off_a_callback_of_6_s_finishes(self):
        # The variant's value callbacks given a value below 0 take 6 s: past
        # the default limit, within none.
        slow = fixture("fault_slow.gau")
        args = ["--update", "1", "--set", "7=-1", "--update", "1"]
        r = run(slow, "--watchdog", "0", *args)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        r = run(slow, *args)
        self.assertEqual((r.returncode, r.stderr),
                         (5, 'panelhost: error: gauge "Frame Fixture": needle 8300: value_callback has not returned '
                             'after 5 s\n'))

    def test_usage_errors_exit_2(self):
        for args in [[], [fixture("frame_fixture.gau"), "--update", "many"], [fixture("frame_fixture.gau"), "--bogus"],
                     [fixture("frame_fixture.gau"), "--click", "3"]]:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.splitlines()[1:], ["see %s --help" % WRAPPER])  # no usage text

    def test_a_usage_error_is_its_line_with_a_guess_and_where_the_help_is(self):
        r = run(fixture("frame_fixture.gau"), "--clik", "15,8")
        self.assertEqual((r.returncode, r.stderr.splitlines()),
                         (2, ["panelhost: unknown option --clik; did you mean --click?", "see %s --help" % WRAPPER]))
        # Run alone, as on Windows, it names itself.
        exe = os.path.join(os.environ["PANELHOST_BUILD"], "host", "panelhost.exe")
        env = {k: v for k, v in os.environ.items() if k != "PANELHOST_COMMAND"}
        r = host_process.run([os.path.join(os.environ["PANELHOST_BUILD"], "wine-run"), exe, "--updte", "1"],
                             text=True, env=env)
        self.assertEqual((r.returncode, r.stderr.splitlines()[-2:]),
                         (2, ["panelhost: unknown option --updte; did you mean --update?", "see panelhost.exe --help"]))

    def test_a_command_line_too_long_for_windows_is_one_error_line(self):
        # Windows takes at most 32766 characters; Wine quotes the program's
        # Z: path and joins the arguments with spaces. One character under
        # the limit still runs, one over is refused before Wine starts.
        exe = os.path.join(os.environ["PANELHOST_BUILD"], "host", "panelhost.exe")
        module = fixture("frame_fixture.gau")
        queries = ["--query"] * 4000
        fixed = len('"Z:' + exe + '"') + len(" " + module) + sum(1 + len(q) for q in queries) + len(" --print-vars --provide ")
        for length, refused in [(32766, False), (32767, True)]:
            with self.subTest(length=length):
                name = "n" * (length - fixed - len("=0"))
                r = run(module, *queries, "--print-vars", "--provide", name + "=0")
                if refused:
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(r.stdout, "")
                    self.assertEqual(r.stderr, "panelhost: error: the command line would be 32767 characters long; "
                                               "Windows takes at most 32766\n")
                else:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIn(f"var {name} = 0\n", r.stdout)


class Numbers(unittest.TestCase):
    def test_decimal_unless_0x_and_every_32_bit_pattern_of_a_variable(self):
        for value, shown in [("010", 10), ("0x10", 16), ("0xFFFFFFFF", -1), ("4294967295", -1),
                             ("-2147483648", -2147483648)]:
            with self.subTest(value):
                r = run(fixture("frame_fixture.gau"), "--provide", "n=" + value, "--print-vars")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(f"var n = {shown}\n", r.stdout)
        r = run(fixture("frame_fixture.gau"), "--update", "010", "--trace")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.count("-> update"), 10)  # not octal 8
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, "out.png")
            r = run(fixture("frame_fixture.gau"), "--set", "0x7=60", "--png", png)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(Image.open(png).convert("RGBA").getpixel((40, 24)), (255, 255, 255, 255))  # 60: right

    def test_out_of_range_or_malformed_is_a_usage_error(self):
        frame, pump = fixture("frame_fixture.gau"), fixture("pump_fixture.gau")
        cases = [
            ([frame, "--click", "4294967324,47"], "out of range for a 32-bit pixel coordinate"),
            ([pump, "--var", "pump1_ok=99999999999999"], "out of range for a 32-bit value"),
            ([frame, "--update", "99999999999999999999999"], "out of range for a count (0 to 1000000000)"),
            ([frame, "--set", "4294967296=1"], "out of range for a variable id"),
            ([frame, "--set", "61=1e999"], "out of range for a host variable"),
            ([frame, "--set", "61=250kt"], "is not a number"),
            ([frame, "--generate", "-1"], "out of range for a 32-bit unsigned value"),
            ([frame, "--wait", "600001"], "out of range for milliseconds (0 to 600000)"),
            ([frame, "--watchdog", "86401"], "out of range for seconds (0 to 86400)"),
            ([frame, "--provide", "n=1e3"], "is not a 32-bit value"),
            ([frame, "--gauge", "2"], "out of range for a loaded gauge's number (1 to 1)"),
        ]
        for args, expected in cases:
            with self.subTest(args=args[1:]):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(expected, r.stderr.splitlines()[0])
                self.assertEqual(r.stderr.splitlines()[1:], ["see %s --help" % WRAPPER])  # no usage text


CLICK_CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "check_click_recording.py")


class PlatformOutput(unittest.TestCase):
    """What Wine and its sound stack print is kept out unless asked for; what
    the gauges play can go into a file."""

    def setUp(self):
        self.ignitor = os.path.join(BROKEN, "intact_ignitor.gau")

    def noisy_env(self, home, **extra):
        # ALSA told to use a sound card that is not there: it complains as it
        # does on a machine without one, wherever the test runs.
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("defaults.pcm.card 7\n")
        return dict(os.environ, HOME=home, WINE_AUDIO="alsa", **extra)

    def test_the_platform_noise_is_left_out_unless_asked_for(self):
        with tempfile.TemporaryDirectory() as home:
            quiet = run(self.ignitor, "--click", "28,47", env=self.noisy_env(home))
            noisy = run(self.ignitor, "--click", "28,47", env=self.noisy_env(home, PANELHOST_PLATFORM_OUTPUT="1"))
        for r in (quiet, noisy):
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout, 'click 28,47 on "WZT Jet Engine 1 Ignitor": mouse callback returned 0\n')
        self.assertEqual(quiet.stderr, "")
        self.assertIn("ALSA lib ", noisy.stderr)

    def test_a_live_panel_leaves_the_platform_noise_out_as_it_comes(self):
        # A live panel's output is passed on line by line while it runs, not
        # once it has ended, and is filtered the same way.
        with tempfile.TemporaryDirectory() as home:
            cfg = os.path.join(home, "panel.cfg")
            with open(cfg, "w") as f:
                f.write("[Window00]\nsize_mm=56,94\ngauge00=intact_ignitor!WZT Jet Engine 1 Ignitor, 0, 0\n")
            for extra, noisy in (({}, False), ({"PANELHOST_PLATFORM_OUTPUT": "1"}, True)):
                with self.subTest(noisy=noisy):
                    live = LivePanel(WRAPPER, "--panel", cfg, "--gauges", BROKEN, env=self.noisy_env(home, **extra))
                    self.addCleanup(live.kill)
                    try:
                        status, reply = live.json("POST", "/click", {"x": 28, "y": 47})
                        self.assertEqual(status, 200, reply)
                        self.assertEqual(reply["gauge"], "gauge00")
                    finally:
                        self.assertEqual(live.quit(), 0)
                    # ALSA speaks when the ignitor opens its device at install,
                    # long before the quit; give the reader a moment to pass it on.
                    deadline = time.monotonic() + 10
                    while noisy and not any(l.startswith("ALSA lib ") for l in live.stderr):
                        self.assertLess(time.monotonic(), deadline, "no ALSA line came through")
                        time.sleep(0.1)
                    if not noisy:
                        time.sleep(0.5)
                        self.assertEqual("".join(live.stderr), "")

    def test_sound_writes_what_the_gauges_play(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run(self.ignitor, "--wait", "200", "--click", "28,47", "--wait", "300", "--sound", "click.wav", cwd=tmp)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stderr, "")
            heard = subprocess.run([sys.executable, CLICK_CHECK, os.path.join(tmp, "click.wav"), "1"],
                                   capture_output=True, text=True)
            self.assertEqual(heard.returncode, 0, heard.stdout + heard.stderr)
            # A gauge that plays nothing leaves the run's silence, and says so.
            r = run(fixture("frame_fixture.gau"), "--sound", "none.wav", cwd=tmp)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("no gauge played a sound; none.wav holds 0.056 s of silence", r.stderr)
            with open(os.path.join(tmp, "none.wav"), "rb") as f:
                data = f.read()
            self.assertEqual(len(data), 44 + round(44100 / 18) * 4)
            self.assertEqual(data[44:], bytes(len(data) - 44))

    def test_print_keys_shows_the_last_ten_thousand_and_counts_the_rest(self):
        # At IGN with the pump on, every update sends one key event.
        r = run(self.ignitor, "--provide", "ign1_light=0", "--var", "pump1_ok=1", "--click", "28,47",
                "--update", "10005", "--print-keys")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        at = lines.index("key events: 5 earlier ones not kept; the last 10000 follow")
        self.assertEqual(lines[at + 1:], ["key event 0x101BF (65983), parameter 0"] * 10000)

    def test_run_directly_the_program_writes_the_sound(self):
        build = os.environ["PANELHOST_BUILD"]
        with tempfile.TemporaryDirectory() as tmp:
            # Into a file, not a pipe that Wine's background processes would hold open.
            with tempfile.TemporaryFile("w+") as err:
                returncode = host_process.run(
                    [os.path.join(build, "wine-run"), os.path.join(build, "host", "panelhost.exe"), self.ignitor,
                     "--click", "28,47", "--wait", "100", "--sound", "x.wav"],
                    stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL, cwd=tmp).returncode
                err.seek(0)
                stderr = err.read()
            self.assertEqual(returncode, 0, stderr)
            heard = subprocess.run([sys.executable, CLICK_CHECK, os.path.join(tmp, "x.wav"), "1"],
                                   capture_output=True, text=True)
            self.assertEqual(heard.returncode, 0, heard.stdout + heard.stderr)


class Signals(unittest.TestCase):
    """A TERM or HUP sent to the wrapper alone, as a runner's time limit or a
    closed terminal sends it, ends the host below it too: none is left
    running, a plain run or a live panel."""

    def host_pid(self, proc):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for pid in host_process.below(proc):
                try:
                    with open("/proc/%d/cmdline" % pid, "rb") as f:
                        if b"panelhost.exe" in f.read():
                            return pid
                except OSError:
                    pass
            time.sleep(0.05)
        self.fail("panelhost.exe never started")

    def test_the_host_ends_with_the_wrapper(self):
        with tempfile.TemporaryDirectory() as folder:
            panel = os.path.join(folder, "panel.cfg")
            with open(panel, "w") as f:
                f.write("[Window00]\nsize_mm=64,48\ngauge00=frame_fixture!Frame Fixture, 0, 0\n")
            runs = [("a run", [fixture("frame_fixture.gau"), "--update", "1000000000"]),
                    ("a live panel", ["--panel", panel, "--gauges", FIXTURES, "--serve", "0"])]
            for (what, args), signal_number in [(r, s) for r in runs for s in (signal.SIGTERM, signal.SIGHUP)]:
                with self.subTest(what, signal=signal_number.name):
                    proc = subprocess.Popen([WRAPPER, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                    try:
                        host = self.host_pid(proc)
                        time.sleep(0.5)  # under way, not starting
                        proc.send_signal(signal_number)
                        proc.wait(timeout=30)
                        deadline = time.monotonic() + 10
                        while os.path.exists("/proc/%d" % host) and time.monotonic() < deadline:
                            time.sleep(0.05)
                        self.assertFalse(os.path.exists("/proc/%d" % host), "panelhost.exe outlived the wrapper")
                    finally:
                        host_process.end(proc)


def broken_cases():
    """name -> (file, module, stage, expected words), from cases.tsv."""
    cases = {}
    with open(broken("cases.tsv")) as f:
        for line in f:
            name, file_name, module, stage, words = line.rstrip("\n").split("\t")
            cases[name] = (broken(file_name), module, stage, words.split("|"))
    return cases


# The ignitor opens DirectSound at install; without the audio drivers it goes
# on without sound, and the audio libraries print nothing of their own.
QUIET_AUDIO = dict(os.environ, WINE_AUDIO="none")


def header_cases():
    """name -> (file, expected words), from break_headers.py's cases.tsv."""
    cases = {}
    with open(os.path.join(BROKEN, "headers", "cases.tsv")) as f:
        for line in f:
            name, file_name, _, stage, words = line.rstrip("\n").split("\t")
            cases[name] = (os.path.join(BROKEN, "headers", file_name), words.split("|"))
    return cases


class BrokenHeaders(unittest.TestCase):
    """A few of break_headers.py's copies, each of which once ended in a
    fault inside Wine's loader or GetProcAddress (exit 4), or in a gauge's
    own code after the loader had copied or written over what it counts on,
    or hung the host with no line."""

    def test_each_is_one_error_line_and_exit_1(self):
        cases = header_cases()
        for name in ["export_directory_outside", "export_names_outside", "import_lookup_table_outside",
                     "tls_index_outside", "load_config_directory_outside", "relocation_block_too_short",
                     "size_of_headers_0x100000", "size_of_headers_0xFFFFFFFF", "tls_index_on_its_callback_field",
                     "tls_index_on_an_import_descriptor", "relocation_target_twice",
                     "import_address_table_over_the_tls_callback_list", "text_raw_size_beyond_its_place",
                     "dll_main_cdecl", "section_alignment_odd"]:
            with self.subTest(name):
                path, words = cases[name]
                # Behind an intact copy, so that the broken one is relocated.
                r = run(broken("intact_airspeed.gau"), path, env=QUIET_AUDIO)
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("panelhost: error: " + path + ": "), lines[0])
                for w in words:
                    self.assertIn(w, lines[0])


    def test_a_dll_main_or_tls_callback_that_never_returns_is_one_error_line_and_exit_5(self):
        # The module's own code that the loader runs, at load and at unload,
        # in a plain run and in --test.
        cases = header_cases()
        with tempfile.TemporaryDirectory() as tmp:
            for name in ["dll_main_never_returns", "dll_main_never_returns_at_detach", "tls_callback_never_returns"]:
                path, (line,) = cases[name]
                scenario = os.path.join(tmp, name + ".scenario")
                with open(scenario, "w") as f:
                    f.write("module %s\n" % path)
                with self.subTest(name):
                    r = run("--watchdog", "1", path)
                    self.assertEqual((r.returncode, r.stderr.splitlines()), (5, ["panelhost: error: " + line]))
                # --test runs the file in a process of its own: the file
                # fails, with the line and the status its process ended with.
                with self.subTest(name, test=True):
                    r = run("--watchdog", "1", "--test", scenario)
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    errors = [l for l in r.stdout.splitlines() if l.startswith("  error: ")]
                    self.assertEqual(len(errors), 1, r.stdout)
                    self.assertIn(": " + line + " (exit status 5: ", errors[0])


class BrokenRecords(unittest.TestCase):
    """A few of the table's cases, as a panel designer meets them."""

    def expect_refused(self, r, words):
        self.assertEqual(r.returncode, 1, r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertTrue(lines[0].startswith("panelhost: error: "), lines[0])
        self.assertNotIn("%1", lines[0])
        for w in words:
            self.assertIn(w, lines[0])

    def test_each_is_one_error_line_and_exit_1(self):
        cases = broken_cases()
        for name in ["linkage_gauge_outside", "header_name_outside", "next_list_at_an_element", "calibration_count_0",
                     "element_type_unknown", "mouse_list_without_end", "value_callback_in_data",
                     "bitmap_data_outside", "sound_data_outside", "truncated_airspeed"]:
            with self.subTest(name):
                path, _, _, words = cases[name]
                self.expect_refused(run(path, env=QUIET_AUDIO), words)

    def test_a_size_word_other_than_the_width_plus_one_is_a_warning_line(self):
        path, _, stage, words = broken_cases()["header_size_292"]
        self.assertEqual(stage, "warning")
        r = run(path)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertTrue(lines[0].startswith('panelhost: warning: gauge "KVR_Q11.Asi": '), lines[0])
        for w in words:
            self.assertIn(w, lines[0])
        r = run(os.path.join(BROKEN, "intact_airspeed.gau"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_an_icon_whose_value_may_choose_a_missing_image_is_a_warning_or_with_strict_an_error(self):
        # The frame fixture with its icon's image_count 4: bitmaps 8202 and
        # 8203 are not there. The ignitor's icon names one bitmap of two
        # but has no value: it can show only the first, and stays quiet.
        path, _, stage, (words,) = broken_cases()["icon_image_missing"]
        self.assertEqual(stage, "warning")
        blank_flag_removed, _, _, (flag_words,) = broken_cases()["blank_flag_removed"]
        lit_light_removed, _, _, (light_words,) = broken_cases()["lit_light_removed"]
        line = 'gauge "Frame Fixture": ' + words
        with tempfile.TemporaryDirectory() as tmp:
            strict = os.path.join(tmp, "strict.scenario")
            with open(strict, "w") as f:
                f.write("module %s\nstrict\nupdate 1\n" % path)
            cases = [
                ([path, "--png", os.path.join(tmp, "out.png")], 0, "panelhost: warning: " + line + "\n"),
                ([path, "--strict", "--png", os.path.join(tmp, "strict.png")], 1,
                 "panelhost: error: " + line + " (--strict: warnings are errors)\n"),
                (["--scenario", strict], 1, "panelhost: error: " + line + " (--strict: warnings are errors)\n"),
                ([broken("intact_ignitor.gau"), "--strict"], 0, ""),
                # The airspeed flag's state 1 is its blank flag, 8198: quiet
                # even under --strict, until that bitmap is taken away.
                ([broken("intact_airspeed.gau"), "--strict", "--set", "1=1"], 0, ""),
                ([blank_flag_removed, "--strict", "--set", "1=1"], 1,
                 'panelhost: error: gauge "KVR_Q11.Asi": ' + flag_words + " (--strict: warnings are errors)\n"),
                # The issue's own: a light without its lit picture.
                ([lit_light_removed], 0, 'panelhost: warning: gauge "Engine 1 Fuel Pump": ' + light_words + "\n"),
            ]
            for args, status, stderr in cases:
                with self.subTest(args=args[1:]):
                    r = run(*args, env=QUIET_AUDIO)
                    self.assertEqual((r.returncode, r.stderr), (status, stderr))
            # A strict run stops before its steps: no picture.
            self.assertEqual(sorted(os.listdir(tmp)), ["out.png", "strict.scenario"])

    def test_relocated_behind_an_intact_module(self):
        # Both modules prefer one base: the second loaded is moved.
        intact = broken("intact_airspeed.gau")
        for name, (path, module, stage, words) in broken_cases().items():
            if module != "ignitor" or stage != "install":
                continue
            with self.subTest(name):
                r = run(intact, path, "--trace", env=QUIET_AUDIO)
                self.expect_refused(r, words)
                loaded = [l for l in r.stdout.splitlines() if l.startswith("panelhost: loaded " + path + " at ")]
                self.assertEqual(len(loaded), 1, r.stdout)
                self.assertNotEqual(loaded[0].rsplit(" ", 1)[1], "0x10000000")

    def test_the_intact_copies_still_draw_and_click(self):
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, "ignitor.png")
            r = run(broken("intact_airspeed.gau"), broken("intact_ignitor.gau"),
                    "--gauge", "2", "--click", "20,40", "--png", png, env=QUIET_AUDIO)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn('click 20,40 on "WZT Jet Engine 1 Ignitor": mouse callback returned 0', r.stdout)
            with Image.open(png) as im:
                self.assertEqual(im.size, (56, 94))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    WRAPPER, FIXTURES, BROKEN = sys.argv[1:4]
    run = host_process.Wrapper(WRAPPER)
    unittest.main(argv=[sys.argv[0]], verbosity=2)
