#!/usr/bin/python3
"""tools/art/gauge_header.py: the constants art.py reads from a gauge's
header, each form a header writes them in, and a refusal naming what is
missing rather than art drawn from a wrong number."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "art"))
import gauge_header  # noqa: E402

HEADER = """
#include "panel_records.h"

// The plate.
inline constexpr int PLATE_WIDTH = 80, PLATE_HEIGHT = 96;
// A comment holds no constant: inline constexpr int PLATE_WIDTH = 1;
inline constexpr PanelPoint SWITCH_AT = {8, -26};
inline constexpr int SWITCH_WIDTH = 30;  // trailing words
/* inline constexpr int SWITCH_WIDTH = 1; */
inline constexpr char SWITCH_VAR[] = "fuel_on";
inline constexpr uint32_t KEY_EVENT = 0x101BF;
constexpr uint32_t HELP_ID = 0xA003;
inline constexpr NeedleSweep NEEDLE_SCALE = {
    .centre = {100, 100},
    .start_degrees = 225,
    .sweep_degrees = 270.5,
    .low = -1e3,
    .high = .5,
};
inline constexpr int WORKED_OUT = PLATE_WIDTH + 1, AFTER = 3;
constexpr auto calibration = calibrate_needle<NEEDLE_SCALE>();
"""


class GaugeHeader(unittest.TestCase):
    def setUp(self):
        self.h = gauge_header.read_text(HEADER, "fuel.h")

    def test_each_form(self):
        cases = [
            ("PLATE_WIDTH", 80),
            ("PLATE_HEIGHT", 96),
            ("SWITCH_AT", (8, -26)),
            ("SWITCH_WIDTH", 30),
            ("SWITCH_VAR", "fuel_on"),
            ("KEY_EVENT", 0x101BF),
            ("HELP_ID", 0xA003),
            ("NEEDLE_SCALE", {"centre": (100, 100), "start_degrees": 225, "sweep_degrees": 270.5,
                              "low": -1000.0, "high": 0.5}),
            ("AFTER", 3),
        ]
        for name, value in cases:
            with self.subTest(name):
                self.assertEqual(self.h[name], value)
                self.assertIs(type(self.h[name]), type(value))

    def test_only_plain_constants_in_capitals(self):
        self.assertEqual(sorted(self.h), sorted(["PLATE_WIDTH", "PLATE_HEIGHT", "SWITCH_AT", "SWITCH_WIDTH",
                                                 "SWITCH_VAR", "KEY_EVENT", "HELP_ID", "NEEDLE_SCALE", "AFTER"]))

    def test_a_constant_not_read_ends_the_run_naming_it(self):
        for name in ("WORKED_OUT", "LIGHT_AT"):
            with self.subTest(name), self.assertRaises(SystemExit) as refused:
                self.h[name]
            self.assertEqual(str(refused.exception), "fuel.h: no constexpr %s = <a plain value>;" % name)


if __name__ == "__main__":
    unittest.main()
