#!/usr/bin/python3
"""Resources of the built KVR_Q11.Asi module.

usage: test_airspeed_resources.py MODULE.gau ART_DIR [unittest args]
ART_DIR (airspeed/art) holds the bitmap files that the resource script names.
"""
import math
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from pe_resources import Bitmap, load_resources  # noqa: E402

MODULE = None
ART_DIR = None
RT_BITMAP, RT_VERSION = 2, 16
CENTRE = (145, 147)

# id: (width, height, clr_used, pixel bytes, resource bytes, committed file)
BITMAPS = {
    4096: (292, 296, 0, 86432, 87496, "dial.bmp"),
    8192: (158, 25, 256, 4000, 5064, "white_needle.bmp"),
    8195: (68, 30, 256, 2040, 3104, "off_flag.bmp"),
    8198: (68, 30, 256, 2040, 3104, "blank_flag.bmp"),
    8211: (117, 7, 256, 840, 1904, "red_needle.bmp"),
}


def setUpModule():
    global PE, RESOURCES, IMAGES
    PE, RESOURCES = load_resources(MODULE)
    IMAGES = {r.name: Bitmap(r.data) for r in RESOURCES if r.type_id == RT_BITMAP}


def grey(bitmap, x, y):
    r, g, b = bitmap.colour(x, y)
    return r


def dial_level(knots, radius):
    """Grey level of the dial pixel nearest the point at this reading and radius."""
    a = math.radians(knots * 0.5)
    x = round(CENTRE[0] + radius * math.sin(a))
    y = round(CENTRE[1] - radius * math.cos(a))
    return grey(IMAGES[4096], x, y)


class ResourceDirectory(unittest.TestCase):
    def test_exactly_five_bitmaps_and_one_version(self):
        listed = sorted((r.type_id, r.name) for r in RESOURCES)
        self.assertEqual(listed, [(RT_BITMAP, i) for i in sorted(BITMAPS)] + [(RT_VERSION, 1)])

    def test_language_and_code_page_of_every_entry(self):
        for r in RESOURCES:
            with self.subTest(type=r.type_id, name=r.name):
                self.assertEqual(r.language, 1033)
                self.assertEqual(r.codepage, 1252)

    def test_checksum_still_valid_after_code_page_stamp(self):
        self.assertEqual(PE.OPTIONAL_HEADER.CheckSum, PE.generate_checksum())

    def test_resource_sizes(self):
        for r in RESOURCES:
            if r.type_id == RT_BITMAP:
                with self.subTest(id=r.name):
                    self.assertEqual(len(r.data), BITMAPS[r.name][4])

    def test_resources_are_the_committed_files_without_file_header(self):
        for r in RESOURCES:
            if r.type_id != RT_BITMAP:
                continue
            with self.subTest(id=r.name):
                with open(os.path.join(ART_DIR, BITMAPS[r.name][5]), "rb") as f:
                    file_data = f.read()
                magic, file_size, _, _, bits_at = struct.unpack_from("<2sIHHI", file_data)
                self.assertEqual((magic, file_size, bits_at), (b"BM", len(file_data), 14 + 40 + 1024))
                self.assertEqual(r.data, file_data[14:])


class BitmapHeaders(unittest.TestCase):
    def test_header_fields(self):
        for res_id, (w, h, used, pixel_bytes, total, _) in BITMAPS.items():
            with self.subTest(id=res_id):
                self.assertEqual(IMAGES[res_id].header, {
                    "size": 40, "width": w, "height": h, "planes": 1, "bit_count": 8,
                    "compression": 0, "size_image": pixel_bytes, "x_ppm": 0, "y_ppm": 0,
                    "clr_used": used, "clr_important": used})
                stride = (w + 3) // 4 * 4
                self.assertEqual(stride * h, pixel_bytes)
                self.assertEqual(len(IMAGES[res_id].bits), pixel_bytes)
                self.assertTrue(all(q[3] == 0 for q in IMAGES[res_id].palette))


class ColourTables(unittest.TestCase):
    def test_black_keyed_tables_keep_upper_half_black_and_unused(self):
        for res_id in (4096, 8195, 8198):
            with self.subTest(id=res_id):
                img = IMAGES[res_id]
                self.assertEqual(img.rgb[0], (0, 0, 0))
                self.assertEqual(img.rgb[128:], [(0, 0, 0)] * 128)
                self.assertLess(max(img.used_entries()), 128)

    def test_only_the_two_flags_share_a_table(self):
        self.assertEqual(IMAGES[8195].palette, IMAGES[8198].palette)
        others = [4096, 8192, 8195, 8211]
        for i, a in enumerate(others):
            for b in others[i + 1:]:
                self.assertNotEqual(IMAGES[a].palette, IMAGES[b].palette, (a, b))

    def test_white_needle_table_is_a_grey_ramp(self):
        self.assertEqual(IMAGES[8192].rgb, [(i, i, i) for i in range(256)])

    def test_red_needle_table(self):
        img = IMAGES[8211]
        self.assertEqual(img.rgb[0], (33, 0, 0))
        self.assertEqual(set(img.rgb[1:6]), {(181, 0, 33), (132, 0, 24), (222, 0, 41),
                                             (165, 0, 24), (41, 0, 8)})
        self.assertEqual(img.used_entries(), {1, 2, 3, 4, 5})


class Dial(unittest.TestCase):
    def setUp(self):
        self.img = IMAGES[4096]

    def test_disc_and_black_surround(self):
        inside_black, outside_lit = [], []
        for y in range(self.img.height):
            for x in range(self.img.width):
                d = math.hypot(x - CENTRE[0], y - CENTRE[1])
                black = self.img.is_black(x, y)
                if d <= 136 and black:
                    inside_black.append((x, y))
                if d > 137.5 and not black:
                    outside_lit.append((x, y))
        self.assertEqual(inside_black, [])
        self.assertEqual(outside_lit, [])

    def test_face_spans_columns_9_to_282_and_rows_11_to_283(self):
        lit = [(x, y) for y in range(self.img.height) for x in range(self.img.width)
               if not self.img.is_black(x, y)]
        self.assertEqual((min(x for x, _ in lit), max(x for x, _ in lit)), (9, 282))
        self.assertEqual((min(y for _, y in lit), max(y for _, y in lit)), (11, 283))

    def test_face_is_dark_grey_and_neutral(self):
        self.assertTrue(all(r == g == b for r, g, b in self.img.rgb))
        self.assertLess(grey(self.img, CENTRE[0] - 60, CENTRE[1] + 5), 80)

    def test_marks_every_ten_knots_at_half_a_degree_per_knot(self):
        for radius in range(120, 127):
            for knots in range(0, 651, 10):
                self.assertGreater(dial_level(knots, radius), 150, (knots, radius))
            for knots in range(5, 650, 10):
                self.assertLess(dial_level(knots, radius), 100, ("between marks", knots, radius))
            for knots in range(655, 720, 5):
                self.assertLess(dial_level(knots, radius), 100, ("past 650", knots, radius))

    def test_long_marks_every_fifty_knots(self):
        for radius in range(111, 117):
            for knots in range(0, 651, 10):
                level = dial_level(knots, radius)
                if knots % 50 == 0:
                    self.assertGreater(level, 150, (knots, radius))
                else:
                    self.assertLess(level, 100, (knots, radius))

    def test_marks_end_by_128_pixels_out(self):
        for knots in range(0, 720, 1):
            for radius in (128.5, 130):
                self.assertLess(dial_level(knots, radius), 100, (knots, radius))

    def test_numerals_sit_inside_the_ring_at_their_readings(self):
        def ink_near(knots, spread):
            for radius in range(78, 105):
                for step in range(-spread, spread + 1):
                    if dial_level(knots + step, radius) > 150:
                        return True
            return False
        for knots in list(range(0, 601, 100)) + [650]:
            self.assertTrue(ink_near(knots, 6), knots)
        for knots in range(50, 600, 100):
            self.assertFalse(ink_near(knots, 4), knots)


class WhiteNeedle(unittest.TestCase):
    def setUp(self):
        self.img = IMAGES[8192]

    def lit_rows(self, x):
        return [y for y in range(self.img.height) if not self.img.is_black(x, y)]

    def test_bottom_row_and_first_column_are_black(self):
        self.assertTrue(all(self.img.is_black(x, 24) for x in range(158)))
        self.assertTrue(all(self.img.is_black(0, y) for y in range(25)))

    def test_shaft_tapers_from_rows_7_to_17_down_to_row_12(self):
        self.assertEqual(self.lit_rows(54), list(range(7, 18)))
        self.assertEqual(self.lit_rows(157), [12])
        widths = []
        for x in range(54, 158):
            rows = self.lit_rows(x)
            self.assertEqual(rows, list(range(rows[0], rows[-1] + 1)), x)
            self.assertEqual(rows[0] + rows[-1], 24, "centred on row 12 at column %d" % x)
            self.assertTrue(all(grey(self.img, x, y) >= 200 for y in rows), x)
            widths.append(len(rows))
        self.assertEqual(widths, sorted(widths, reverse=True))

    def test_counterweight_has_two_dark_lobes_around_the_turning_point(self):
        heights = [len(self.lit_rows(x)) for x in range(1, 54)]
        self.assertTrue(all(heights))
        lit = [(x, y) for x in range(1, 54) for y in self.lit_rows(x)]
        self.assertEqual((min(y for _, y in lit), max(y for _, y in lit)), (0, 23))
        # heights[i] belongs to column i + 1; the neck is the narrowest column between lobes.
        neck = min(range(10, 40), key=lambda i: heights[i])
        self.assertLess(heights[neck], max(heights[:neck]))
        self.assertLess(heights[neck], max(heights[neck:]))
        self.assertGreater(37, neck + 1, "turning point lies in the right-hand lobe")
        dark = sum(1 for x, y in lit if grey(self.img, x, y) < 128)
        self.assertGreater(dark, 0.8 * len(lit))
        self.assertFalse(self.img.is_black(37, 10))

    def test_tip_and_tail_reach_from_the_turning_point(self):
        cols = [x for x in range(158) if self.lit_rows(x)]
        self.assertEqual((cols[0], cols[-1]), (37 - 36, 37 + 120))
        self.assertEqual(cols, list(range(1, 158)))

    def test_no_black_inside(self):
        self.assertEqual(self.img.enclosed_black(), [])


class RedNeedle(unittest.TestCase):
    def test_layout(self):
        img = IMAGES[8211]
        ends = {0, 116}
        for y in range(7):
            for x in range(117):
                if y == 0:
                    want = (132, 0, 24) if x in ends else (181, 0, 33)
                elif y == 6:
                    want = (41, 0, 8)
                else:
                    want = (165, 0, 24) if x in ends else (222, 0, 41)
                self.assertEqual(img.colour(x, y), want, (x, y))


class Flags(unittest.TestCase):
    CORNER = [(16, 0, 0), (33, 0, 0), (16, 0, 0)]

    def test_corner_pixels_of_both_flags(self):
        for res_id in (8195, 8198):
            img = IMAGES[res_id]
            self.assertEqual(img.pixels[0][65:], [2, 4, 2], res_id)
            self.assertEqual([img.colour(x, 0) for x in (65, 66, 67)], self.CORNER)

    def test_blank_flag_is_black_but_for_the_corner(self):
        img = IMAGES[8198]
        lit = [(x, y) for y in range(30) for x in range(68) if not img.is_black(x, y)]
        self.assertEqual(lit, [(65, 0), (66, 0), (67, 0)])

    def test_off_flag_band_slants_up_to_the_right(self):
        img = IMAGES[8195]
        black = sum(img.is_black(x, y) for y in range(30) for x in range(68))
        self.assertLess(abs(black - 677), 70, black)

        def mid_row(x):
            rows = [y for y in range(30) if not img.is_black(x, y)]
            return (rows[0] + rows[-1]) / 2
        self.assertGreater(mid_row(5) - mid_row(62), 5)
        for x in range(68):
            self.assertTrue(any(not img.is_black(x, y) for y in range(30)), x)

    def test_off_flag_is_red_with_white_letters(self):
        img = IMAGES[8195]
        colours = [img.colour(x, y) for y in range(30) for x in range(68)]
        self.assertTrue(all(r >= g and r >= b and abs(g - b) <= 2 for r, g, b in colours))
        white = sum(1 for c in colours if min(c) >= 220)
        red = sum(1 for r, g, b in colours if r >= 150 and g <= 40)
        self.assertGreater(white, 60)
        self.assertGreater(red, 600)

    def test_off_flag_has_no_black_inside(self):
        self.assertEqual(IMAGES[8195].enclosed_black(), [])


def read_block(data, at):
    """One version-info block: (key, type, value bytes, children, end offset)."""
    length, value_len, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_len * 2 if kind == 1 else value_len
    value = data[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = read_block(data, pos)
        children.append(child)
        pos = (child[4] + 3) & ~3
    return key, kind, value, children, end


class VersionResource(unittest.TestCase):
    def setUp(self):
        (self.res,) = [r for r in RESOURCES if r.type_id == RT_VERSION]
        key, kind, self.fixed, self.children, end = read_block(self.res.data, 0)
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(end, len(self.res.data))

    def test_fixed_part(self):
        self.assertEqual(struct.unpack("<13I", self.fixed), (
            0xFEEF04BD, 0x00010000,
            0x00010000, 0, 0x00010000, 0,        # 1.0.0.0 and 1.0.0.0
            0x3F, 0, 0x00010004, 1, 0, 0, 0))

    def test_string_and_var_parts_hold_nothing_else(self):
        self.assertEqual([c[0] for c in self.children], ["StringFileInfo", "VarFileInfo"])
        string_info, var_info = self.children
        self.assertEqual([t[0] for t in string_info[3]], ["040904b0"])
        strings = [(s[0], s[1], s[2].decode("utf-16-le")) for s in string_info[3][0][3]]
        self.assertEqual(strings, [
            ("CompanyName", 1, "Panel Gauge Works\0"),
            ("FileDescription", 1, "Flight Simulator Gauge\0"),
            ("FileVersion", 1, "1.0.0\0"),
            ("LegalCopyright", 1, "Copyright (C) 2026 Panel Gauge Works\0"),
            ("ProductName", 1, "Panel Gauges\0"),
            ("ProductVersion", 1, "1.0.0\0"),
        ])
        self.assertEqual([(v[0], v[1], v[2], v[3]) for v in var_info[3]],
                         [("Translation", 0, struct.pack("<HH", 0x0409, 0x04B0), [])])


if __name__ == "__main__":
    MODULE = sys.argv.pop(1)
    ART_DIR = sys.argv.pop(1)
    unittest.main()
