// The pump switch and the light: "pump1_ok" is the switch's position, so a
// value written there by anyone shows on the switch, and a click writes it.
#include "pump_panel.h"

constinit int32_t ign1_light_value = 0;
constinit ModuleVar pump1_ok_var = {};

// With no "pump1_ok" offered, the switch still works, on a word of its own.
static constinit int32_t unbound_pump = 0;

static volatile int32_t* pump() {
    int32_t* bound = bound_int32(pump1_ok_var);
    return bound ? bound : &unbound_pump;
}

double PANEL_CALL pump_switch_state(ModuleVar*) { return *pump() == 1 ? 1.0 : 0.0; }

// Written by the ignitor through the host, between this gauge's callbacks.
double PANEL_CALL ign_light_state(ModuleVar*) {
    const volatile int32_t* light = &ign1_light_value;
    return *light != 0 ? 1.0 : 0.0;
}

int32_t PANEL_CALL pump_switch_click(uint32_t, uint32_t) {
    *pump() = *pump() == 1 ? 0 : 1;
    return 0;
}
