// Where a needle points: its calibration table turned into an angle.
//
// Angles are degrees clockwise from straight up in screen coordinates (y grows
// downwards), in [0, 360).
#pragma once

#include <stdint.h>

#include "panel_records.h"

namespace panelhost {

// Direction from `centre` to pixel (x, y).
double point_angle(PanelPoint centre, int32_t x, int32_t y);

// The angle for `value`: linear in value between neighbouring points, always
// sweeping clockwise from one point to the next; values beyond either end (and
// not-a-number) stay at that end. An empty table points right (90 degrees),
// the direction needle bitmaps are drawn in.
double needle_angle(const NonlinearityPoint* table, uint32_t count, PanelPoint centre, double value);

}  // namespace panelhost
