// @NAME@: a dial with one needle on one host variable. Change these first;
// art.py draws the dial and the needle from the same numbers, read from this
// file, so each value here is a plain number.
#pragma once

#include "scale.h"

// The host variable the needle shows.
inline constexpr uint32_t NEEDLE_VAR = 62;

// The dial: its width and height, in pixels.
inline constexpr int DIAL_SIZE = 200;

// The ring of marks, every tenth of the scale: their inner and outer ends,
// in pixels from the needle's centre. The needle's tip reaches into it.
inline constexpr int MARK_INNER = 78, MARK_OUTER = 88;

// The needle's bitmap points right, as the host wants needle bitmaps: the
// pixel it turns about, and how far its tip lies past that pixel.
inline constexpr PanelPoint NEEDLE_PIVOT = {6, 3};
inline constexpr int NEEDLE_REACH = 81;

// Where the needle turns (in dial pixels) and its scale: the low end at
// start_degrees clockwise from straight up, the high end sweep_degrees
// further on. The frame makes the calibration table from it
// (calibrate_needle), and the value callback clamps to it.
inline constexpr NeedleSweep NEEDLE_SCALE = {
    .centre = {100, 100},
    .start_degrees = 225,
    .sweep_degrees = 270,
    .low = 0,
    .high = 100,
};

extern "C" {
// Host variable in, shown value out.
double PANEL_CALL needle_value(ModuleVar* var);
}
