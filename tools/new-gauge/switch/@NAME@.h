// @NAME@: a switch on a plate and a light beside it, both showing the named
// variable SWITCH_VAR. The gauge offers that variable to every gauge of the
// panel while it is installed; a click on the switch toggles it, and a value
// another gauge writes there shows too. Change these first; art.py draws the
// plate, the switch and the light where they say, read from this file, so
// each value here is a plain number.
#pragma once

#include "panel_records.h"

// The named variable, a 4-byte integer: 0 off, anything else on. A click
// writes 1 over 0 and 0 over anything else.
inline constexpr char SWITCH_VAR[] = "@NAME@_on";

// The plate, the gauge's background, in pixels.
inline constexpr int PLATE_WIDTH = 80, PLATE_HEIGHT = 96;

// The switch's pictures (off, on): their top-left corner on the plate and
// their size, which the click area covers.
inline constexpr PanelPoint SWITCH_AT = {8, 26};
inline constexpr int SWITCH_WIDTH = 30, SWITCH_HEIGHT = 56;

// The light's pictures (dark, lit), a disc: their top-left corner on the
// plate and their width and height.
inline constexpr PanelPoint LIGHT_AT = {44, 40};
inline constexpr int LIGHT_SIZE = 28;
