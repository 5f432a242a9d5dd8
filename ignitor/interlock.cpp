// The interlock between "pump1_ok", the switch and "ign1_light".
#include "ignitor.h"

// Runs every update: "ign1_light" is rewritten each time, and the key event
// repeats for as long as the interlock holds.
void PANEL_CALL gauge_update() {
    int32_t* light = bound_int32(ign1_light_var);
    if (pump1_ok_value == 1 && switch_on == 1) {
        if (light) *light = 1;
        trigger_key_event(IGNITOR_KEY_EVENT, 0);
    } else {
        if (light) *light = 0;
    }
    ignitor_frame::gauge_update();
}
