#include "value_callbacks.h"

#include "scale.h"

// Not-a-number and the negatives show 0, -0.0 shows as it is (scale.h).
extern "C" double PANEL_CALL white_needle_value(ModuleVar* var) {
    return clamp_to_scale(var->value, 0.0, AIRSPEED_SCALE_MAX);
}

// Variable 63 is in 128ths of a knot; dividing by a power of two is exact.
extern "C" double PANEL_CALL red_needle_value(ModuleVar* var) {
    return clamp_to_scale(var->value / 128.0, 0.0, AIRSPEED_SCALE_MAX);
}

extern "C" double PANEL_CALL off_flag_state(ModuleVar* var) { return var->value > 0.0 ? 1.0 : 0.0; }
