// @NAME@: a dial with one needle on one host variable. Change these first;
// art.py draws the dial from the same numbers, read from this file.
#pragma once

#include "scale.h"

// The host variable the needle shows.
inline constexpr uint32_t NEEDLE_VAR = 62;

// Where the needle turns (in dial pixels: the dial is 200 x 200) and its
// scale: the low end at start_degrees clockwise from straight up, the high
// end sweep_degrees further on. The frame makes the calibration table from it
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
