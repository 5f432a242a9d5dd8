#!/usr/bin/python3
"""Resources of a module built from ignitor/ignitor.rc.

usage: test_ignitor_resources.py MODULE ART_DIR [unittest args]
MODULE is dist/wzt_sparkbox.gau or the stand-in resource probe DLL.
"""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from pe_resources import Bitmap, load_resources  # noqa: E402

MODULE = None
ART_DIR = None
RT_BITMAP, RT_RCDATA = 2, 10
RATE = 22050
MS = RATE / 1000


def setUpModule():
    global RESOURCES, BY_KEY, OFF, IGN, CLICK
    _pe, RESOURCES = load_resources(MODULE)
    BY_KEY = {(r.type_id, r.name): r for r in RESOURCES}
    OFF = Bitmap(BY_KEY[(RT_BITMAP, 4096)].data)
    IGN = Bitmap(BY_KEY[(RT_BITMAP, 8192)].data)
    CLICK = BY_KEY[(RT_RCDATA, "CLICK")].data


def committed(name):
    with open(os.path.join(ART_DIR, name), "rb") as f:
        return f.read()


class ResourceDirectory(unittest.TestCase):
    def test_exactly_two_bitmaps_and_the_click(self):
        listed = sorted(((r.type_id, str(r.name)) for r in RESOURCES))
        self.assertEqual(listed, [(RT_BITMAP, "4096"), (RT_BITMAP, "8192"), (RT_RCDATA, "CLICK")])
        self.assertEqual(len(RESOURCES), 3, "one language each")

    def test_uk_english_and_no_code_page(self):
        for r in RESOURCES:
            with self.subTest(type=r.type_id, name=r.name):
                self.assertEqual(r.language, 2057)
                self.assertEqual(r.codepage, 0)

    def test_sizes_and_committed_contents(self):
        cases = [((RT_BITMAP, 4096), 6328, "rocker_off.bmp", 14),
                 ((RT_BITMAP, 8192), 6328, "rocker_ign.bmp", 14),
                 ((RT_RCDATA, "CLICK"), 496, "click.wav", 0)]
        for key, size, name, file_header in cases:
            with self.subTest(key=key):
                data = BY_KEY[key].data
                self.assertEqual(len(data), size)
                self.assertEqual(data, committed(name)[file_header:])


class Bitmaps(unittest.TestCase):
    def test_header_fields(self):
        for img in (OFF, IGN):
            self.assertEqual(img.header, {
                "size": 40, "width": 56, "height": 94, "planes": 1, "bit_count": 8,
                "compression": 0, "size_image": 5264, "x_ppm": 0, "y_ppm": 0,
                "clr_used": 256, "clr_important": 256})
            self.assertEqual(len(img.bits), 5264)

    def test_one_shared_table_with_grey_ramp_and_mid_grey(self):
        self.assertEqual(OFF.palette, IGN.palette)
        table = OFF.rgb
        ramp = [c[0] for c in table[:32]]
        self.assertEqual((ramp[0], ramp[31]), (0, 255))
        steps = [b - a for a, b in zip(ramp, ramp[1:])]
        self.assertTrue(all(7 <= s <= 9 for s in steps), steps)
        self.assertEqual(table[184], (128, 128, 128))
        self.assertTrue(all(r == g == b for r, g, b in table))
        self.assertTrue(all(q[3] == 0 for q in OFF.palette))

    def test_entries_used(self):
        ramp = set(range(4, 26))
        self.assertEqual(OFF.used_entries(), ramp | {184})
        self.assertEqual(IGN.used_entries(), ramp | {29, 184})

    def test_no_pure_black_and_only_greys(self):
        for img in (OFF, IGN):
            colours = {img.colour(x, y) for y in range(94) for x in range(56)}
            self.assertNotIn((0, 0, 0), colours)
            self.assertTrue(all(r == g == b for r, g, b in colours))

    @staticmethod
    def lettering_bands(img):
        """(first, last) rows of each run of rows holding light lettering on the face."""
        rows = [y for y in range(12, 82)
                if sum(img.colour(x, y)[0] >= 140 for x in range(14, 42)) >= 2]
        bands = []
        for y in rows:
            if bands and y <= bands[-1][1] + 3:
                bands[-1][1] = y
            else:
                bands.append([y, y])
        return [tuple(b) for b in bands]

    def test_panel_order_from_the_top(self):
        # OFF picture: blank strip, small IGN, large OFF; IGN picture the reverse.
        off_small, off_large = self.lettering_bands(OFF)
        ign_large, ign_small = self.lettering_bands(IGN)
        height = lambda band: band[1] - band[0] + 1  # noqa: E731
        self.assertGreater(height(off_large), height(off_small) + 2)
        self.assertGreater(height(ign_large), height(ign_small) + 2)
        self.assertGreater(off_small[0], 20, "blank strip above the small panel")
        self.assertLess(ign_small[1], 72, "blank strip below the small panel")
        # The lit IGN lettering is the only place entry 29 appears.
        lit_rows = {y for y in range(94) for x in range(56) if IGN.pixels[y][x] == 29}
        self.assertTrue(lit_rows)
        self.assertTrue(all(ign_large[0] <= y <= ign_large[1] for y in lit_rows))


class ClickSound(unittest.TestCase):
    def test_chunks(self):
        self.assertEqual(CLICK[:12], b"RIFF" + struct.pack("<I", 488) + b"WAVE")
        self.assertEqual(CLICK[12:20], b"fmt " + struct.pack("<I", 18))
        self.assertEqual(struct.unpack_from("<HHIIHHH", CLICK, 20), (1, 1, 22050, 22050, 1, 8, 36))
        self.assertEqual(CLICK[38:50], b"fact" + struct.pack("<II", 4, 438))
        self.assertEqual(CLICK[50:58], b"data" + struct.pack("<I", 438))
        self.assertEqual(len(CLICK), 58 + 438)

    def samples(self):
        return CLICK[58:]

    def test_near_rest_for_the_first_11_ms(self):
        lead = self.samples()[:int(11 * MS)]
        self.assertTrue(all(abs(s - 127) <= 2 for s in lead))
        self.assertGreater(lead.count(127), len(lead) * 0.6)

    def test_one_transient_full_range_then_decay_over_last_6_ms(self):
        s = self.samples()
        onset = next(i for i, v in enumerate(s) if abs(v - 128) > 8)
        self.assertLess(abs(onset - 11 * MS), 1 * MS, onset)
        self.assertEqual((min(s), max(s)), (0, 255))
        self.assertLess(s.index(0) - onset, 2 * MS)
        self.assertLess(s.index(255) - onset, 2 * MS)
        # 1 ms windows from the onset: full swing first, never growing again.
        peaks = [max(abs(v - 128) for v in s[i:i + int(MS)])
                 for i in range(onset, len(s) - int(MS) + 1, int(MS))]
        self.assertEqual(peaks, sorted(peaks, reverse=True), peaks)
        tail = s[-int(6 * MS):]
        self.assertGreater(max(abs(v - 128) for v in tail[:int(MS)]), 48)
        self.assertLessEqual(max(abs(v - 128) for v in tail[-int(MS):]), 4)


if __name__ == "__main__":
    MODULE = sys.argv.pop(1)
    ART_DIR = sys.argv.pop(1)
    unittest.main()
