#include "value_callbacks.h"

// Not-a-number fails both comparisons, so `!(v >= 0)` sends it to 0 with the
// negatives; -0.0 compares equal to 0 and passes through unchanged.
static double clamp_to_scale(double v) {
    if (v > AIRSPEED_SCALE_MAX) return AIRSPEED_SCALE_MAX;
    if (!(v >= 0.0)) return 0.0;
    return v;
}

extern "C" double PANEL_CALL white_needle_value(ModuleVar* var) { return clamp_to_scale(var->value); }

// Variable 63 is in 128ths of a knot; dividing by a power of two is exact.
extern "C" double PANEL_CALL red_needle_value(ModuleVar* var) { return clamp_to_scale(var->value / 128.0); }

extern "C" double PANEL_CALL off_flag_state(ModuleVar* var) { return var->value > 0.0 ? 1.0 : 0.0; }
