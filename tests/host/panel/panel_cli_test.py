#!/usr/bin/python3
"""./panelhost --panel as a panel designer runs it: bad panel files and
placements refused in one line naming the file and line, modules looked up
beside the panel.cfg, then in each --gauges folder, then in dist/, background
bitmaps, and clicks and pictures in panel pixels.

usage: panel_cli_test.py PATH/TO/panelhost FIXTURE_DIR BROKEN_DIR"""
import os
import shutil
import struct
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import host_process  # noqa: E402

WRAPPER, FIXTURES, BROKEN = None, None, None


run = None  # host_process.Wrapper(WRAPPER)
write = host_process.write


def window(*lines, size="100,50"):
    return "[Window Titles]\nWindow00=Test\n[Window00]\nsize_mm=%s\n%s\n" % (size, "\n".join(lines))


FRAME = "frame_fixture!Frame Fixture"  # 64 x 48, click area A at (10, 5, 20, 10)
PARTNER = "partner_fixture!Partner Fixture"  # 16 x 16, no click area


class Panel(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def expect_error(self, r, start, *words):
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertTrue(lines[0].startswith("panelhost: error: " + start), lines[0])
        for w in words:
            self.assertIn(w, lines[0])

    def test_bad_panels_are_one_error_line_naming_file_and_line(self):
        cases = [
            # (name, panel.cfg text, extra arguments, where the message starts, words in it)
            ("missing module", window("gauge00=nosuch!X, 0, 0"), [], ":5: gauge00: ",
             ['no module "nosuch": nosuch.gau is not in ', FIXTURES, "dist"]),
            ("missing gauge name", window("gauge00=frame_fixture!Nope, 0, 0"), [], ":5: gauge00: ",
             ['module "frame_fixture" (', 'has no gauge "Nope"; it has "Frame Fixture"']),
            ("malformed gauge line", window("gauge00=%s, 1" % FRAME), [], ":5: gauge00: ",
             ['want module!gauge, x, y[, w[, h]], not "frame_fixture!Frame Fixture, 1"']),
            ("bad number", window("gauge00=%s, 1, 0x2" % FRAME), [], ":5: gauge00: ",
             ['y "0x2" is not a number from 0 to 16384']),
            ("window that does not exist", window("gauge00=%s, 0, 0" % FRAME), ["--window", "3"], ": ",
             ["no [Window03] section; the file has [Window00]"]),
            ("window titled but without a section", "[Window Titles]\nWindow00=Main\nWindow01=Overhead\n"
             "[Window00]\nsize_mm=9,9\n", ["--window", "1"], ":3: ",
             ['Window01 "Overhead" is listed in [Window Titles] but has no [Window01] section']),
            ("gauge right of the window", window("gauge00=%s, 100, 0" % FRAME), [], ":5: gauge00: ",
             ['gauge "Frame Fixture" at 100,0 (64 x 48) lies wholly outside the window (100 x 50)']),
            ("gauge below the window", window("gauge00=%s, 0, 50, 32" % FRAME), [], ":5: gauge00: ",
             ['at 0,50 (32 x 24) lies wholly outside the window (100 x 50)']),
            ("gauge listed twice", window("gauge00=%s, 0, 0" % FRAME, "gauge01=%s, 20, 0" % PARTNER,
                                          "gauge02=%s, 30, 10" % FRAME), [], ":7: gauge02: ",
             ['module "frame_fixture" is listed twice with gauge "Frame Fixture" (first as gauge00 at line 5)',
              "the host holds one instance of a module"]),
            ("the same module file under another spelling",
             window("gauge00=%s, 0, 0" % FRAME, "gauge01=FRAME_FIXTURE.gau!Frame Fixture, 30, 10"), [],
             ":6: gauge01: ", ['module "FRAME_FIXTURE.gau" is listed twice']),
            ("broken module", window("gauge00=%s, 0, 0" % FRAME, "gauge01=link_tag_18!Frame Fixture, 0, 0"),
             ["--gauges", BROKEN], ":6: gauge01: ", ["link_tag_18.gau: Linkage.link_tag is 18, not 19"]),
            ("broken module at install", window("gauge00=needle_bitmap_9999!Frame Fixture, 0, 0"),
             ["--gauges", BROKEN], ":5: gauge00: ", ["bitmap resource 9999"]),
            ("missing background bitmap", window("file=nothing.bmp"), [], ":5: file: ",
             ["nothing.bmp: cannot open the bitmap"]),
        ]
        for name, text, extra, start, words in cases:
            with self.subTest(name):
                cfg = write(self.tmp, "panel.cfg", text)
                r = run("--panel", cfg, "--gauges", FIXTURES, *extra)
                self.expect_error(r, cfg + start, *words)

        r = run("--panel", os.path.join(self.tmp, "none.cfg"))
        self.expect_error(r, os.path.join(self.tmp, "none.cfg") + ": cannot open the panel file")

    def test_module_and_bitmap_names_are_files_in_the_folders_and_never_devices(self):
        # One rule for both: a file's name alone, not a path, not a device.
        # Each would otherwise wait for good on a port or read outside the
        # panel's folder.
        path = "is a path; name the file alone"
        cases = [
            ("gauge00=COM1!X, 0, 0", ':5: gauge00: module name "COM1" is a Windows device name (COM1), not a file'),
            ("gauge00=aux!X, 0, 0", ':5: gauge00: module name "aux" is a Windows device name (AUX), not a file'),
            ("gauge00=Nul.gau!X, 0, 0", ':5: gauge00: module name "Nul.gau" is a Windows device name (NUL)'),
            ("gauge00=lpt9!X, 0, 0", ':5: gauge00: module name "lpt9" is a Windows device name (LPT9)'),
            ("gauge00=CONIN$!X, 0, 0", ':5: gauge00: module name "CONIN$" is a Windows device name (CONIN$)'),
            ("gauge00=../frame_fixture!Frame Fixture, 0, 0", ':5: gauge00: module name "../frame_fixture" ' + path),
            ("gauge00=%s/frame_fixture!Frame Fixture, 0, 0" % FIXTURES,
             ':5: gauge00: module name "%s/frame_fixture" %s' % (FIXTURES, path)),
            ("file=COM1", ':5: file: bitmap name "COM1" is a Windows device name (COM1), not a file'),
            ("file=aux.bmp", ':5: file: bitmap name "aux.bmp" is a Windows device name (AUX), not a file'),
            ("file=con .bmp", ':5: file: bitmap name "con .bmp" is a Windows device name (CON)'),
            ("file=../bg.bmp", ':5: file: bitmap name "../bg.bmp" ' + path),
            ("file=art/bg.bmp", ':5: file: bitmap name "art/bg.bmp" ' + path),
            ("file=art\\bg.bmp", ':5: file: bitmap name "art\\bg.bmp" ' + path),
            ("file=%s/bg.bmp" % self.tmp, ':5: file: bitmap name "%s/bg.bmp" %s' % (self.tmp, path)),
            ("file=Z:\\bg.bmp", ':5: file: bitmap name "Z:\\bg.bmp" ' + path),
            ("file=..", ':5: file: bitmap name ".." ' + path),
        ]
        Image.new("RGB", (4, 4), (200, 0, 0)).save(os.path.join(self.tmp, "bg.bmp"))
        for line, expected in cases:
            with self.subTest(line):
                cfg = write(self.tmp, "panel.cfg", window(line))
                self.expect_error(run("--panel", cfg, "--gauges", FIXTURES), cfg + expected)
        # The panel file itself: a device is refused, not read as an empty file.
        for name, expected in [("nul.cfg", "a Windows device name (NUL), not a file"), ("", "a folder, not a file")]:
            with self.subTest(name or "a folder"):
                cfg = os.path.join(self.tmp, name)
                self.expect_error(run("--panel", cfg), cfg + ": " + expected)

    def test_background_bitmaps_are_read_in_full_or_refused(self):
        # A 54-byte file whose header claims 8192 x 8192 pixels once took
        # half a gigabyte and drew black; a cut one drew black where it ended.
        header = lambda w, h, size: (b"BM" + struct.pack("<IHHI", 54 + size, 0, 0, 54) +
                                     struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, size, 0, 0, 0, 0))
        cases = [
            ("claims 8192 x 8192", header(8192, 8192, 0), "8192 x 8192 pixels; a side is 1 to 4096"),
            ("cut short", header(10, 10, 320) + b"\x40" * 300,
             "its pixels run past its end (10 rows of 32 bytes from byte 54, and it has 354 bytes)"),
            ("0 wide", header(0, 10, 0), "0 x 10 pixels; a side is 1 to 4096"),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                with open(os.path.join(self.tmp, "bg.bmp"), "wb") as f:
                    f.write(data)
                cfg = write(self.tmp, "panel.cfg", window("file=bg.bmp"))
                self.expect_error(run("--panel", cfg), cfg + ":5: file: " + os.path.join(self.tmp, "bg.bmp") +
                                  ": not a bitmap the host reads (" + expected + ")")

    def test_a_line_quoted_from_the_file_reaches_the_user_whole(self):
        # Bytes as the file holds them (a title in code page 1252, not UTF-8)
        # pass the wrapper's filter; control bytes and NULs are written out,
        # so nothing cuts or breaks the line.
        cases = [
            (b"An\xe9mom\xe8tre", b"An\xe9mom\xe8tre"),
            (b"Ab\x00cd", b"Ab\\x00cd"),
            (b"A\x1b[2J\rB", b"A\\x1B[2J\\x0DB"),
        ]
        for name, shown in cases:
            with self.subTest(name):
                cfg = os.path.join(self.tmp, "panel.cfg")
                with open(cfg, "wb") as f:
                    f.write(window("gauge00=frame_fixture!" + "@@, 0, 0").encode().replace(b"@@", name))
                r = run("--panel", cfg, "--gauges", FIXTURES, text=False)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr.splitlines(), [
                    b"panelhost: error: " + cfg.encode() + b':5: gauge00: module "frame_fixture" (' +
                    os.path.join(FIXTURES, "frame_fixture.gau").encode() + b') has no gauge "' + shown +
                    b'"; it has "Frame Fixture"'])

    def test_usage_errors_exit_2(self):
        cfg = write(self.tmp, "panel.cfg", window("gauge00=%s, 0, 0" % FRAME))
        for args in [["--panel", cfg, os.path.join(FIXTURES, "frame_fixture.gau")],
                     ["--gauges", FIXTURES, os.path.join(FIXTURES, "frame_fixture.gau")],
                     ["--panel", cfg, "--window", "x"],
                     ["--panel", cfg, "--window", "-1"],
                     ["--panel", cfg, "--window", "4294967296"],  # not window 0
                     ["--panel", cfg, "--panel", cfg],
                     ["--panel", cfg, "--gauges", FIXTURES, "--gauge", "1"],
                     ["--panel", cfg, "--gauges", FIXTURES, "--click", "-1,5"],
                     ["--panel", cfg, "--gauges", FIXTURES, "--click", "0x10,5"],
                     ["--panel"]]:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertEqual(r.stderr.splitlines()[1:], ["see %s --help" % WRAPPER])  # no usage text

    def test_modules_are_found_beside_the_panel_then_in_each_folder_then_in_dist(self):
        beside, first, second = self.tmp, os.path.join(self.tmp, "g1"), os.path.join(self.tmp, "g2")
        cwd = os.path.join(self.tmp, "work")
        dist = os.path.join(cwd, "dist")
        for d in (first, second, dist):
            os.makedirs(d)
        cfg = write(beside, "panel.cfg", window("gauge00=lookup!Frame Fixture, 0, 0"))
        cases = [
            ([beside, first, second, dist], beside),
            ([first, second, dist], first),
            ([second, dist], second),
            ([dist], os.path.join("dist", "")),
        ]
        for present, chosen in cases:
            with self.subTest(chosen):
                for d in (beside, first, second, dist):
                    path = os.path.join(d, "lookup.gau")
                    if d in present:
                        shutil.copy(os.path.join(FIXTURES, "frame_fixture.gau"), path)
                    elif os.path.exists(path):
                        os.remove(path)
                r = run("--panel", cfg, "--gauges", first, "--gauges", second, "--trace", cwd=cwd)
                self.assertEqual(r.returncode, 0, r.stderr)
                loaded = [l for l in r.stdout.splitlines() if l.startswith("panelhost: loaded ")]
                self.assertEqual(len(loaded), 1, r.stdout)
                expected = os.path.join(chosen, "lookup.gau") if chosen.startswith("/") else "dist/lookup.gau"
                self.assertTrue(loaded[0].startswith("panelhost: loaded " + expected + " at "), loaded[0])

    def test_clicks_in_panel_pixels_reach_the_gauge_pixel(self):
        cfg = write(self.tmp, "panel.cfg",
                    window("gauge00=%s, 10, 20, 128" % FRAME, "gauge01=%s, 100, 100" % PARTNER, size="200,200"))
        r = run("--panel", cfg, "--gauges", FIXTURES, "--click", "41,37", "--click", "29,37", "--click", "110,110",
                "--click", "190,190", "--print-keys")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            'click 41,37 on gauge00 "Frame Fixture" at its pixel 15,8: mouse callback returned 11',
            'click 29,37 on gauge00 "Frame Fixture": no click area',
            'click 110,110 on gauge01 "Partner Fixture": no click area',
            "click 190,190: no gauge there",
            "key event 0xA1 (161), parameter 15",
            "key event 0xA2 (162), parameter 8",
        ])

    def test_png_is_the_whole_window_over_its_background(self):
        # A 40 x 30 bitmap: red, with a black (see-through) band at x 10..19
        # that shows the background colour.
        bg = Image.new("RGB", (40, 30), (200, 0, 0))
        for y in range(30):
            for x in range(10, 20):
                bg.putpixel((x, y), (0, 0, 0))
        bg.save(os.path.join(self.tmp, "bg.bmp"))
        cases = [
            # (window lines, picture size, {pixel: colour})
            (["background_color=0,0,255", "file=bg.bmp"], (40, 30),
             {(5, 5): (200, 0, 0, 255), (15, 5): (0, 0, 255, 255), (25, 29): (200, 0, 0, 255)}),
            (["file=bg.bmp"], (40, 30), {(5, 5): (200, 0, 0, 255), (15, 5): (0, 0, 0, 0)}),
            (["size_mm=80,60", "background_color=0,0,255", "file=bg.bmp"], (80, 60),  # the bitmap scaled 2 x
             {(10, 10): (200, 0, 0, 255), (30, 10): (0, 0, 255, 255), (79, 59): (200, 0, 0, 255)}),
            (["size_mm=70,40", "background_color=9,9,9", "gauge00=%s, 30, 10" % PARTNER], (70, 40),
             {(5, 5): (9, 9, 9, 255), (31, 11): (0, 0, 200, 255), (69, 39): (9, 9, 9, 255)}),
        ]
        for lines, size, pixels in cases:
            with self.subTest(lines):
                cfg = write(self.tmp, "panel.cfg", "[Window00]\n" + "\n".join(lines) + "\n")
                png = os.path.join(self.tmp, "out.png")
                r = run("--panel", cfg, "--gauges", FIXTURES, "--png", png)
                self.assertEqual(r.returncode, 0, r.stderr)
                with Image.open(png) as im:
                    im = im.convert("RGBA")
                    self.assertEqual(im.size, size)
                    for at, colour in pixels.items():
                        self.assertEqual(im.getpixel(at), colour, at)

    def test_window_option_picks_the_window(self):
        cfg = write(self.tmp, "panel.cfg",
                    "[Window01]\nsize_mm=30,20\ngauge00=%s, 0, 0\n[Window00]\nsize_mm=70,50\n" % PARTNER)
        for extra, size in [([], (70, 50)), (["--window", "1"], (30, 20)), (["--window", "00"], (70, 50))]:
            with self.subTest(extra):
                png = os.path.join(self.tmp, "w.png")
                r = run("--panel", cfg, "--gauges", FIXTURES, *extra, "--png", png)
                self.assertEqual(r.returncode, 0, r.stderr)
                with Image.open(png) as im:
                    self.assertEqual(im.size, size)


if __name__ == "__main__":
    WRAPPER, FIXTURES, BROKEN = sys.argv[1], sys.argv[2], sys.argv[3]
    run = host_process.Wrapper(WRAPPER)
    unittest.main(argv=[sys.argv[0]], verbosity=2)
