// The ignitor's lifecycle: sound device and named variables around the frame's
// element and mouse calls, the click, and the interlock.
#include "ignitor.h"

constinit int32_t switch_on = 0;
constinit int32_t pump1_ok_value = 0;
constinit ModuleVar ign1_light_var = {};

static ElementHeader* root() { return &ignitor_background.header; }

void PANEL_CALL gauge_query() { element_list_query(root()); }

void PANEL_CALL gauge_install(uint32_t resource_handle) {
    frame_install(ignitor_gauge, ignitor_mouse_rects, resource_handle);
    sound_system_open(ignitor_sounds, reinterpret_cast<HMODULE>(resource_handle));
    register_var_by_name(&pump1_ok_value, NAMED_VAR_TYPE, "pump1_ok");
}

void PANEL_CALL gauge_initialize() {
    element_list_initialize(root());
    initialize_var_by_name(&ign1_light_var, "ign1_light");
}

// Runs every update: "ign1_light" is rewritten each time, and the key event
// repeats for as long as the interlock holds.
void PANEL_CALL gauge_update() {
    auto* light = static_cast<int32_t*>(ign1_light_var.var_ptr);
    if (pump1_ok_value == 1 && switch_on == 1) {
        if (light) *light = 1;
        trigger_key_event(IGNITOR_KEY_EVENT, 0);
    } else {
        if (light) *light = 0;
    }
    element_list_update(root());
}

void PANEL_CALL gauge_generate(uint32_t value) { element_list_generate(root(), value); }

void PANEL_CALL gauge_draw() { element_list_plot(root()); }

// Elements go before the mouse list here, the reverse of the plain frame.
void PANEL_CALL gauge_kill() {
    element_list_kill(root());
    mouse_list_unregister(ignitor_mouse_rects, &ignitor_gauge);
    sound_system_close(ignitor_sounds);
    unregister_var_by_name("pump1_ok");
}

// The sound starts before the state changes. Only bit 30 of the icon's flags
// is ours; the rest may carry the host's bits.
int32_t PANEL_CALL switch_click(uint32_t, uint32_t) {
    sound_play(&click_sound, 0);
    if (switch_on != 0) {
        switch_on = 0;
        ignitor_switch_icon.header.image_flags |= IMAGE_HIDDEN;
    } else {
        switch_on = 1;
        ignitor_switch_icon.header.image_flags &= ~IMAGE_HIDDEN;
    }
    return 0;
}
