#include "@NAME@.h"

// The variable as it is, kept on the scale: not-a-number and values below it
// show its low end, values above its high end (scale.h). A variable in other
// units is turned into the scale's here (the airspeed's red needle divides by
// 128); tests/value_callbacks_test.cpp says what it must show.
extern "C" double PANEL_CALL needle_value(ModuleVar* var) {
    return clamp_to_scale(var->value, NEEDLE_SCALE.low, NEEDLE_SCALE.high);
}
