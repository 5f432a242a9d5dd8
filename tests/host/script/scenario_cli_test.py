#!/usr/bin/python3
"""Scenarios through the ./panelhost wrapper, with the fixture modules: a
scenario that passes, and the same against a copy of the gauge patched to
draw differently; each kind of expectation failing; files with errors;
--tolerance and --update-expected; --test with its report and its JUnit XML,
read back with a real XML parser; animations made into GIFs, by the program
alone.

usage: scenario_cli_test.py PATH/TO/panelhost FIXTURE_DIR"""
import contextlib
import functools
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import pefile
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import breaking_suite  # noqa: E402
import host_process  # noqa: E402

WRAPPER, FIXTURES = None, None
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")

# The frame fixture (tests/fixtures/fixture_layout.h): a 64 x 48 grey face,
# an icon on host variable 5 (red, green at 1), a needle on variable 7 (60:
# pointing right), click area A at (10, 5, 20, 10) sending key events 0xA1
# (x) and 0xA2 (y).
GREY = (100, 100, 100, 255)
BLUE_INDEX = 5  # make_bitmaps.py's palette
PATCH = (40, 2, 50, 6)  # a part of the face nothing covers: x 40..49, y 2..5


run = None  # host_process.Wrapper(WRAPPER)
write = functools.partial(host_process.write, dedent=True)


def patched_fixture(folder):
    """A copy of the frame fixture whose background bitmap has PATCH blue."""
    source = os.path.join(FIXTURES, "frame_fixture.gau")
    pe = pefile.PE(source, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    bitmaps = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == pefile.RESOURCE_TYPE["RT_BITMAP"])
    background = next(e for e in bitmaps.directory.entries if e.id == 4096).directory.entries[0].data.struct
    at = pe.get_offset_from_rva(background.OffsetToData)
    with open(source, "rb") as f:
        data = bytearray(f.read())
    size, width, height = struct.unpack_from("<Iii", data, at)
    pixels = at + size + 4 * 256  # an 8-bit DIB: header, 256 colours, rows bottom-up
    stride = (width + 3) // 4 * 4
    x0, y0, x1, y1 = PATCH
    for y in range(y0, y1):
        row = pixels + (height - 1 - y) * stride
        data[row + x0:row + x1] = bytes([BLUE_INDEX]) * (x1 - x0)
    path = os.path.join(folder, "patched.gau")
    with open(path, "wb") as f:
        f.write(data)
    return path


class Folder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.frame = os.path.join(FIXTURES, "frame_fixture.gau")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


class PicturesAgainstAPatchedGauge(Folder):
    SCENARIO = """\
        # The fixture with its icon green and its needle pointing right.
        module {module}
        set 5=1
        set 7=60
        update 1
        {tolerance}
        expect-png pictures/expected.png
        """

    def scenario(self, module, tolerance=""):
        return write(self.tmp, "s.scenario", self.SCENARIO.format(module=module, tolerance=tolerance))

    def test_a_scenario_passes_and_fails_against_a_gauge_that_draws_differently(self):
        os.mkdir(os.path.join(self.tmp, "pictures"))
        made = run("--scenario", self.scenario(self.frame), "--update-expected", cwd=self.tmp)
        self.assertEqual(made.returncode, 0, made.stderr)
        expected = os.path.join(self.tmp, "pictures", "expected.png")
        self.assertEqual(Image.open(expected).convert("RGBA").getpixel((45, 3)), GREY)
        passed = run("--scenario", self.scenario(self.frame), cwd=self.tmp)
        self.assertEqual((passed.returncode, passed.stderr), (0, ""))

        scenario = self.scenario(patched_fixture(self.tmp))
        r = run("--scenario", "s.scenario", cwd=self.tmp)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.splitlines(), [
            's.scenario:7: expected picture pictures/expected.png of gauge "Frame Fixture": 40 pixels differ (beyond '
            "a colour distance of 0.1; 0 may), in the box from 40,2 to 49,5 (10 x 4); wrote "
            "test-results/s/expected.actual.png and test-results/s/expected.diff.png (red: lighter than expected, "
            "blue: darker)"])
        # Nothing beside the pictures expected; in the output folder, the two and the one expected.
        self.assertEqual(os.listdir(os.path.join(self.tmp, "pictures")), ["expected.png"])
        out = os.path.join(self.tmp, "test-results", "s")
        self.assertEqual(Image.open(os.path.join(out, "expected.expected.png")).convert("RGBA").getpixel((45, 3)), GREY)
        actual = Image.open(os.path.join(out, "expected.actual.png")).convert("RGBA")
        self.assertEqual(actual.getpixel((45, 3)), (0, 0, 200, 255))
        patch = [(x, y) for y in range(2, 6) for x in range(40, 50)]

        def coloured(colour):
            diff = Image.open(os.path.join(out, "expected.diff.png")).convert("RGBA")
            return [(x, y) for y in range(diff.height) for x in range(diff.width) if diff.getpixel((x, y)) == colour]
        # The blue patch is darker than the grey expected: blue; nothing red.
        self.assertEqual((coloured((0, 0, 255, 255)), coloured((255, 0, 0, 255))), (patch, []))
        # Elsewhere the expected picture, faded: grey 100 a tenth of the way from white.
        diff = Image.open(os.path.join(out, "expected.diff.png")).convert("RGBA")
        self.assertEqual(diff.getpixel((60, 40)), (240, 240, 240, 255))

        # The other way about, the plain grey is lighter than the blue expected: red.
        self.assertEqual(run("--scenario", scenario, "--update-expected", cwd=self.tmp).returncode, 0)
        self.assertEqual(run("--scenario", self.scenario(self.frame), cwd=self.tmp).returncode, 1)
        self.assertEqual((coloured((255, 0, 0, 255)), coloured((0, 0, 255, 255))), (patch, []))

    def test_tolerance_lets_through_what_it_says_and_no_more(self):
        os.mkdir(os.path.join(self.tmp, "pictures"))
        self.assertEqual(run("--scenario", self.scenario(self.frame), "--update-expected").returncode, 0)
        patched = patched_fixture(self.tmp)
        cases = [
            ("tolerance 0.1,40", 0, ""),            # the 40 pixels allowed
            ("tolerance 0.1,39", 1, "40 pixels differ (beyond a colour distance of 0.1; 39 may)"),
            # Blue (0, 0, 200) on grey (100, 100, 100) lies 0.377 apart.
            ("tolerance 0.4", 0, ""),
            ("tolerance 0.3", 1, "40 pixels differ (beyond a colour distance of 0.3; 0 may)"),
        ]
        for line, status, words in cases:
            with self.subTest(line):
                r = run("--scenario", self.scenario(patched, line))
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(words, r.stderr)

    def test_a_picture_of_another_size_fails_with_both_sizes(self):
        small = Image.new("RGBA", (10, 10), GREY)
        os.mkdir(os.path.join(self.tmp, "pictures"))
        small.save(os.path.join(self.tmp, "pictures", "expected.png"))
        self.scenario(self.frame)
        r = run("--scenario", "s.scenario", cwd=self.tmp)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.strip(), 's.scenario:7: expected picture pictures/expected.png of gauge "Frame '
                                           'Fixture": it is 10 x 10, got 64 x 48; wrote '
                                           "test-results/s/expected.actual.png")


class WrongExpectations(Folder):
    def test_every_failure_is_a_line_with_its_place_and_the_run_goes_on(self):
        Image.new("RGBA", (64, 48), GREY).save(os.path.join(self.tmp, "grey.png"))
        scenario = write(self.tmp, "wrong.scenario", """\
            module %s
            module %s
            provide ign1_light=0
            expect pump1_ok=0
            var pump1_ok=7
            update 2
            expect ign1_light=1
            expect nobody=1
            expect-key 0xA1=1
            click 15,8
            expect-key 0xA1=2
            expect-key 0xA2=1
            expect-png grey.png
            """ % (self.frame, os.path.join(FIXTURES, "pump_fixture.gau")))
        r = run("--scenario", scenario, "--expect", "pump1_ok=6", "--print-vars", cwd=self.tmp)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.splitlines(), [
            scenario + ":7: expected ign1_light = 1, got 7",
            scenario + ':8: expected nobody = 1, but no variable named "nobody" is registered',
            scenario + ":9: expected key event 0xA1 sent 1 time, got 0",
            scenario + ":11: expected key event 0xA1 sent 2 times, got 1",
            # The see-through corner (64), the red icon (225) and the needle (63) against plain grey.
            scenario + ':13: expected picture grey.png of gauge "Frame Fixture": 352 pixels differ (beyond a '
                       "colour distance of 0.1; 0 may), in the box from 0,0 to 43,33 (44 x 34); wrote "
                       "test-results/wrong/grey.actual.png and test-results/wrong/grey.diff.png (red: lighter than "
                       "expected, blue: darker)",
            "argument 3: expected pump1_ok = 6, got 7",
        ])
        # To its end: the steps after the failures ran.
        self.assertIn('click 15,8 on "Frame Fixture": mouse callback returned 11', r.stdout)
        self.assertIn("var pump1_ok = 7\n", r.stdout)

    def test_expectations_that_hold_pass_on_the_command_line(self):
        r = run(self.frame, "--click", "15,8", "--click", "16,9", "--expect-key", "0xA1=2", "--expect-key",
                "161=2", "--provide", "n=-1", "--expect", "n=0xFFFFFFFF", "--expect", "n=-1")
        self.assertEqual((r.returncode, r.stderr), (0, ""))


class FileErrors(Folder):
    def test_each_error_is_one_line_with_its_file_and_line_before_anything_loads(self):
        cases = [
            ("sett 1=2\n", ':1: unknown step "sett"'),
            ("update 3\n--set 1=2\n", ":2: write --set without its leading --, as set"),
            ("\n\nupdate many\n", ':3: update wants a count: "many" is not a count'),
            ("set 61=fast\n", ':1: set wants ID=VALUE, not 61=fast: "fast" is not a number'),
            ("click 3\n", ":1: click wants X,Y, not 3"),
            ("# pictures\nexpect-png none.png\n", ":2: expect-png: %s: no such picture" % os.path.join(
                self.tmp, "none.png")),
            ("expect-key 0x101BF=lots\n", ":1: expect-key wants EVENT=COUNT, not 0x101BF=lots"),
            ("tolerance 2\n", ":1: tolerance wants T[,PIXELS]"),
            ("query now\n", ":1: query takes no value, not now"),
            ("update\n", ":1: update wants N"),
            ("serve 0\n", ":1: serve goes on the command line, not in a scenario file"),
            ("window 1\nwindow 2\n", ":2: window given twice"),
            ("animate-end\n", ":1: animate-end with no animation begun"),
            ("variable 63 0\n", ":1: variable wants ID LOW HIGH [LABEL], not 63 0"),
            ("variable 63 650 0 red\n", ":1: variable wants LOW below HIGH, both finite numbers, not 63 650 0 red"),
            ("variable 63 0 inf\n", ":1: variable wants LOW below HIGH, both finite numbers, not 63 0 inf"),
            ("variable 63 1 1\n", ":1: variable wants LOW below HIGH"),
            ("animate a.gif\nanimate b.gif\n", ":2: animate: a.gif (%s:2) is still being made" % (
                os.path.join(self.tmp, "bad.scenario"))),
        ]
        for text, words in cases:
            with self.subTest(text):
                scenario = write(self.tmp, "bad.scenario", "module %s\n%s" % (self.frame, text))
                r = run("--scenario", scenario, "--trace")
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stdout, "")  # nothing loaded: --trace would show it
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                # The file's own lines count from the module line.
                line, rest = words.split(":", 2)[1:]
                self.assertTrue(lines[0].startswith("panelhost: %s:%d:" % (scenario, int(line) + 1)), lines[0])
                self.assertIn(rest.strip(), lines[0])

    def test_a_file_that_cannot_be_read(self):
        missing = os.path.join(self.tmp, "none.scenario")
        r = run("--scenario", missing)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, "panelhost: %s: cannot read the scenario file\n" % missing)


class WholeRunsFromFiles(Folder):
    def test_paths_are_the_files_own_and_its_steps_run_at_their_place(self):
        sub = os.path.join(self.tmp, "sub")
        os.mkdir(sub)
        shutil.copy(self.frame, os.path.join(sub, "frame.gau"))
        scenario = write(sub, "icon.scenario", """\
            module frame.gau
            set 5=1
            update 1
            png green.png
            """)
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.mkdir(elsewhere)
        r = run("--set", "5=0", "--png", "before.png", "--scenario", scenario, "--png", "after.png", cwd=elsewhere)
        self.assertEqual(r.returncode, 0, r.stderr)
        colour = lambda p: Image.open(p).convert("RGBA").getpixel((29, 19))
        self.assertEqual(colour(os.path.join(elsewhere, "before.png")), (200, 0, 0, 255))
        self.assertEqual(colour(os.path.join(sub, "green.png")), (0, 200, 0, 255))
        self.assertEqual(colour(os.path.join(elsewhere, "after.png")), (0, 200, 0, 255))

    def test_a_panel_scenario_is_a_whole_run(self):
        write(self.tmp, "panel.cfg", """\
            [Window00]
            size_mm=80,60
            background_color=10,20,30
            gauge00=frame_fixture!Frame Fixture, 8, 6
            """)
        scenario = write(self.tmp, "panel.scenario", """\
            panel panel.cfg
            gauges %s
            click 23,13
            expect-key 0xA1=1
            expect-key 0xA2=1
            """ % FIXTURES)
        r = run("--scenario", scenario)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('click 23,13 on gauge00 "Frame Fixture" at its pixel 15,7: mouse callback returned 11', r.stdout)


class TestRuns(Folder):
    def test_each_file_is_a_test_reported_as_a_line_a_summary_and_junit_xml(self):
        good = write(self.tmp, "good.scenario", "module %s\nclick 15,8\nexpect-key 0xA1=1\n" % self.frame)
        bad = write(self.tmp, "bad & odd.scenario", """\
            module %s
            click 15,8
            expect-key 0xA1=2
            expect-key 0xA2=0
            """ % self.frame)
        # It fails an expectation, then errs: an error, counted once.
        broken = write(self.tmp, "broken.scenario", "module %s\nclick 15,8\nexpect-key 0xA1=5\nvar nobody=1\n"
                                                    % self.frame)
        junit = os.path.join(self.tmp, "report.xml")
        r = run("--test", good, bad, broken, "--junit", junit)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            good + ": passed",
            bad + ": failed",
            "  " + bad + ":3: expected key event 0xA1 sent 2 times, got 1",
            "  " + bad + ":4: expected key event 0xA2 sent 0 times, got 1",
            broken + ": failed",
            "  " + broken + ":3: expected key event 0xA1 sent 5 times, got 1",
            "  error: " + broken + ':4: no variable named "nobody" is registered',
            "1 passed, 2 failed",
        ])

        suites = ET.parse(junit).getroot()
        self.assertEqual(suites.tag, "testsuites")
        suite = suites.find("testsuite")
        self.assertEqual((suite.get("tests"), suite.get("failures"), suite.get("errors")), ("3", "1", "1"))
        cases = suite.findall("testcase")
        self.assertEqual([c.get("name") for c in cases], [good, bad, broken])
        self.assertEqual(list(cases[0]), [])
        failures = cases[1].findall("failure")
        self.assertEqual([f.get("message") for f in failures],
                         ["expected key event 0xA1 sent 2 times, got 1", "expected key event 0xA2 sent 0 times, got 1"])
        self.assertEqual(failures[0].text, bad + ":3: expected key event 0xA1 sent 2 times, got 1")
        self.assertEqual([e.tag for e in cases[2]], ["failure", "error"])
        self.assertIn(":4: no variable named", cases[2].find("error").get("message"))
        for c in cases:
            float(c.get("time"))

    def test_all_pass_exits_0(self):
        good = write(self.tmp, "good.scenario", "module %s\nupdate 1\n" % self.frame)
        r = run("--test", good, good)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [good + ": passed"] * 2 + ["2 passed, 0 failed"])


class SuitesThatBreak(Folder):
    """A suite whose files fault, hang, call a slot the host lacks, do not
    parse, fail a picture, or fail and then err, among files that pass: each
    file gets its own result, whatever the others did and however many run
    at once."""

    def setUp(self):
        super().setUp()
        self.names = breaking_suite.make(self.tmp, FIXTURES)

    def run_suite(self, *args):
        return run("--test", *self.names, "--watchdog", "1", *args, cwd=self.tmp)

    def test_each_file_has_the_result_of_its_own_run_at_any_number_of_jobs(self):
        before = sorted(os.listdir(self.tmp))
        runs = {jobs: self.run_suite("--jobs", str(jobs), "--junit", "report-%d.xml" % jobs) for jobs in (1, 8)}
        r = runs[1]
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(runs[8].stdout, r.stdout)
        lines = r.stdout.splitlines()
        self.assertRegex(lines[2], r"^  error: b_faults.scenario:2: exception 0xC0000005 at address 0x[0-9A-F]{8} "
                                   r"in a gauge or the host \(exit status 4: a fault \(exception\) inside a gauge\)$")
        lines[2] = "  error: (the fault)"
        self.assertEqual(lines, [
            "a_passes.scenario: passed",
            "b_faults.scenario: failed",
            "  error: (the fault)",
            "c_hangs.scenario: failed",
            '  error: c_hangs.scenario:3: gauge "Frame Fixture": mouse list record 1 (click area 10,5 20x10): '
            "mouse_callback has not returned after 1 s (exit status 5: a gauge callback that has not returned "
            "(--watchdog))",
            "d_no_slot.scenario: failed",
            "  error: d_no_slot.scenario:2: gauge called service slot 0x78, which this host does not offer "
            "(exit status 3: a call into a service slot the host lacks)",
            "e_no_parse.scenario: failed",
            '  error: e_no_parse.scenario:2: unknown step "clik"; did you mean "click"?',
            "f_picture.scenario: failed",
            '  f_picture.scenario:3: expected picture grey.png of gauge "Frame Fixture": 352 pixels differ '
            "(beyond a colour distance of 0.1; 0 may), in the box from 0,0 to 43,33 (44 x 34); wrote "
            "test-results/f_picture/grey.actual.png and test-results/f_picture/grey.diff.png "
            "(red: lighter than expected, blue: darker)",
            "g_fails_then_errs.scenario: failed",
            "  g_fails_then_errs.scenario:2: expected key event 0xA1 sent 1 time, got 0",
            '  error: g_fails_then_errs.scenario:3: no variable named "nobody" is registered',
            "h_passes.scenario: passed",
            "2 passed, 6 failed",
        ])
        # Beside the scenario files only the reports asked for; the pictures
        # of the failure in the output folder.
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(before + ["report-1.xml", "report-8.xml",
                                                                        "test-results"]))
        self.assertEqual(sorted(os.listdir(os.path.join(self.tmp, "test-results", "f_picture"))),
                         ["grey.actual.png", "grey.diff.png", "grey.expected.png"])

        for jobs in (1, 8):
            suite = ET.parse(os.path.join(self.tmp, "report-%d.xml" % jobs)).getroot().find("testsuite")
            # A file counts once: the one that fails and then errs is an error.
            self.assertEqual((suite.get("tests"), suite.get("failures"), suite.get("errors")), ("8", "1", "5"))
            cases = suite.findall("testcase")
            self.assertEqual([c.get("name") for c in cases], self.names)
            kinds = [[(e.tag, e.get("type")) for e in c] for c in cases]
            self.assertEqual(kinds, [
                [], [("error", "fault")], [("error", "watchdog")], [("error", "missing slot")],
                [("error", "scenario")], [("failure", "expectation")],
                [("failure", "expectation"), ("error", "error")], []])
            self.assertIn("exit status 5", cases[2].find("error").get("message"))
            self.assertTrue(cases[4].find("error").get("message").startswith("e_no_parse.scenario:2: "))
    def test_update_expected_renews_every_picture_and_passes(self):
        scenario = write(self.tmp, "s.scenario", "module %s\nset 5=1\nexpect-png a.png\nset 5=0\nupdate 1\n"
                                                 "expect-png b.png\n" % self.frame)
        Image.new("RGBA", (3, 3)).save(os.path.join(self.tmp, "a.png"))  # stale
        r = run("--test", scenario, "--update-expected")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        pixel = lambda name: Image.open(os.path.join(self.tmp, name)).convert("RGBA").getpixel((29, 19))
        self.assertEqual((pixel("a.png"), pixel("b.png")), ((0, 200, 0, 255), (200, 0, 0, 255)))
        self.assertEqual(run("--test", scenario).returncode, 0)

    def test_the_shards_split_the_files_by_path_and_together_run_each_once(self):
        def blocks(out):
            """Each file's lines, by the file."""
            found, name = {}, None
            for line in out.splitlines()[:-1]:
                if not line.startswith("  "):
                    name = line.split(": ")[0]
                found[name] = found.get(name, []) + [line]
            return found

        given = self.names[::-1]  # the order given is not the order of the paths
        whole = run("--test", *given, "--watchdog", "1", "--jobs", "4", cwd=self.tmp)
        shards = [run("--test", *given, "--watchdog", "1", "--shard", "%d/3" % k, cwd=self.tmp) for k in (1, 2, 3)]
        picked = [list(blocks(r.stdout)) for r in shards]
        # The K-th share of the files sorted by path, reported in the order given.
        self.assertEqual(picked, [[n for n in given if n in share]
                                  for share in (self.names[0:2], self.names[2:5], self.names[5:8])])
        union = {}
        for r in shards:
            union.update(blocks(r.stdout))
        self.assertEqual(union, blocks(whole.stdout))
        self.assertEqual([r.stdout.splitlines()[-1] for r in shards], ["1 passed, 1 failed", "0 passed, 3 failed",
                                                                       "1 passed, 2 failed"])

    def test_a_shard_that_is_not_one_of_its_shares_is_a_usage_error(self):
        for value, words in [("4/3", "--shard 4/3: there is no share 4 of 3 (K is 1 to N)"),
                             ("0/3", "--shard wants K/N, not 0/3: 0 is out of range for a shard's number"), ("1", "--shard wants K/N, not 1")]:
            with self.subTest(value):
                r = run("--test", *self.names, "--shard", value, cwd=self.tmp)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertIn(words, r.stderr)



class FilesThatEndBadly(Folder):
    """A worker that hangs where the watchdog cannot reach it (here none
    watches) is ended at its file's time limit; a fault in the end's kill,
    after a step erred, is told beside the error, not in its place."""

    def fixture(self, name):
        return os.path.join(FIXTURES, name)

    def test_a_file_past_its_time_limit_is_ended_and_an_error_naming_the_limit(self):
        hangs = write(self.tmp, "hangs.scenario", "module %s\nupdate 1\nclick 15,8\n"
                      % self.fixture("fault_never_returns.gau"))
        passes = write(self.tmp, "passes.scenario", "module %s\nupdate 1\n" % self.fixture("frame_fixture.gau"))
        junit = os.path.join(self.tmp, "report.xml")
        r = run("--test", hangs, passes, "--watchdog", "0", "--test-timeout", "2", "--junit", junit)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            hangs + ": failed",
            "  error: " + hangs + ":3: the file's run has not ended after 2 s (--test-timeout); its process was "
            "ended",
            passes + ": passed",
            "1 passed, 1 failed",
        ])
        cases = ET.parse(junit).getroot().find("testsuite").findall("testcase")
        self.assertEqual([[(e.tag, e.get("type")) for e in c] for c in cases], [[("error", "timeout")], []])
        # 0: no limit. The slow fixture's value callback takes 6 s for a
        # value below 0, which no watchdog ends here.
        slow = write(self.tmp, "slow.scenario", "module %s\nset 5=-1\nupdate 1\n" % self.fixture("fault_slow.gau"))
        for limit, lines in [("0", [slow + ": passed", "1 passed, 0 failed"]),
                             ("3", [slow + ": failed", "  error: " + slow + ":3: the file's run has not ended after 3 "
                                    "s (--test-timeout); its process was ended", "0 passed, 1 failed"])]:
            with self.subTest(limit=limit):
                r = run("--test", slow, "--watchdog", "0", "--test-timeout", limit)
                self.assertEqual(r.stdout.splitlines(), lines, r.stderr)

    def test_a_fault_while_killing_after_an_error_keeps_the_error_and_adds_the_fault(self):
        crash = self.fixture("fault_kill_crash.gau")
        erred = write(self.tmp, "erred.scenario", "module %s\nupdate 1\nvar nobody=1\n" % crash)
        clean = write(self.tmp, "clean.scenario", "module %s\nupdate 1\n" % crash)
        r = run("--test", erred, clean)
        self.assertEqual(r.returncode, 1, r.stderr)
        lines = r.stdout.splitlines()
        fault = (r": after its last step, while its gauges were killed and unloaded: exception 0xC0000005 at "
                 r"address 0x[0-9A-F]{8} in a gauge or the host \(exit status 4: a fault \(exception\) inside a "
                 r"gauge\)$")
        self.assertEqual([lines[0], lines[2], lines[4]], [erred + ": failed", clean + ": failed", "0 passed, 2 failed"])
        self.assertRegex(lines[1], "^  error: " + erred + ':3: no variable named "nobody" is registered; then ' +
                         erred + fault)
        self.assertRegex(lines[3], "^  error: " + clean + fault)


class PreviewsThatDiffer(Folder):
    def test_the_command_printed_takes_the_new_pictures_as_expected(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import preview
        preview.HOST, preview.SINK = WRAPPER, os.path.join(ROOT, preview.SINK)
        Image.new("RGBA", (3, 3)).save(os.path.join(self.tmp, "icon.png"))  # stale
        good = write(self.tmp, "good.scenario", "module %s\nupdate 1\n" % self.frame)
        stale = write(self.tmp, "stale.scenario", "module %s\nset 5=1\nupdate 1\nexpect-png icon.png\n" % self.frame)
        here = os.getcwd()
        os.chdir(self.tmp)
        try:
            said = io.StringIO()
            with contextlib.redirect_stderr(said), self.assertRaises(SystemExit):
                preview.test(os.path.join(self.tmp, "work"), os.environ["PANELHOST_BUILD"], [good, stale])
            command = said.getvalue().splitlines()[-1].strip()
            self.assertEqual(command, "%s --test %s --update-expected" % (WRAPPER, stale))
            self.assertEqual(subprocess.run(command, shell=True, capture_output=True).returncode, 0)
            preview.test(os.path.join(self.tmp, "work"), os.environ["PANELHOST_BUILD"], [good, stale])  # passes now
        finally:
            os.chdir(here)
        self.assertEqual(Image.open(os.path.join(self.tmp, "icon.png")).size, (64, 48))


class Animations(Folder):
    def frames(self, gif):
        with Image.open(gif) as im:
            out = []
            for i in range(im.n_frames):
                im.seek(i)
                out.append((im.convert("RGBA").copy(), im.info["duration"]))
            return out

    def test_each_updates_picture_is_a_frame_at_the_rate_and_see_through_stays_so(self):
        scenario = write(self.tmp, "a.scenario", """\
            module %s
            rate 20
            animate out/icon.gif
            set 5=0
            update 2
            set 5=1
            update 3
            png middle.png
            set 5=0
            update 1
            animate-end
            set 5=1
            update 5
            """ % self.frame)
        os.mkdir(os.path.join(self.tmp, "out"))
        r = run("--scenario", scenario)
        self.assertEqual(r.returncode, 0, r.stderr)
        frames = self.frames(os.path.join(self.tmp, "out", "icon.gif"))
        # 50 ms an update; a picture like the one before makes its frame longer.
        self.assertEqual([ms for _, ms in frames], [100, 150, 50])
        self.assertEqual([im.getpixel((29, 19)) for im, _ in frames],
                         [(200, 0, 0, 255), (0, 200, 0, 255), (200, 0, 0, 255)])
        self.assertEqual(frames[0][0].getpixel((0, 0))[3], 0)  # the see-through corner
        self.assertEqual(frames[0][0].getpixel((50, 40)), GREY)
        # The frame is the picture the host drew, pixel for pixel.
        with Image.open(os.path.join(self.tmp, "middle.png")) as middle:
            drawn = list(middle.convert("RGBA").getdata())
        shown = list(frames[1][0].getdata())
        self.assertEqual([p if p[3] else (0, 0, 0, 0) for p in drawn], [p if p[3] else (0, 0, 0, 0) for p in shown])

    def test_an_animation_runs_to_the_end_of_the_run_from_the_program_alone(self):
        scenario = write(self.tmp, "a.scenario", "module %s\nanimate a.gif\nupdate 1\nset 5=1\nupdate 1\n" % self.frame)
        exe = os.path.join(os.environ["PANELHOST_BUILD"], "host", "panelhost.exe")
        r = host_process.run([os.path.join(os.environ["PANELHOST_BUILD"], "wine-run"), exe, "--scenario", scenario],
                             text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        # An update at 18 a second, in the GIF's centiseconds as the time runs: 5.6, 11.1.
        self.assertEqual([ms for _, ms in self.frames(os.path.join(self.tmp, "a.gif"))], [60, 50])


if __name__ == "__main__":
    WRAPPER, FIXTURES = sys.argv[1:3]
    run = host_process.Wrapper(WRAPPER)
    del sys.argv[1:3]
    unittest.main(verbosity=2)
