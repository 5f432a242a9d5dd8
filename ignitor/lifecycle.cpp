// The ignitor's install, initialize and kill: the sound device and the named
// variables around the frame's element and mouse calls.
#include "ignitor.h"

void PANEL_CALL gauge_install(uint32_t resource_handle) {
    ignitor_frame::gauge_install(resource_handle);
    sound_system_open(ignitor_sounds, resource_handle);
    register_int32_by_name(&pump1_ok_value, "pump1_ok");
}

void PANEL_CALL gauge_initialize() {
    ignitor_frame::gauge_initialize();
    initialize_var_by_name(&ign1_light_var, "ign1_light");
}

// Elements go before the mouse list here, the reverse of the plain frame.
void PANEL_CALL gauge_kill() {
    element_list_kill(root_element(ignitor_gauge));
    mouse_list_unregister(ignitor_mouse_rects, &ignitor_gauge);
    sound_system_close(ignitor_sounds);
    unregister_var_by_name("pump1_ok");
}
