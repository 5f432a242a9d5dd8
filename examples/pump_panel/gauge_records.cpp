// Engine 1 Fuel Pump: a plate with the pump switch and the engine 1 ignition
// light over it, each an icon of two images chosen by a value callback.
#include "pump_panel.h"

constinit IconElement pump_switch_icon = {
    .header = {
        .element_type = ELEMENT_ICON,
        .resource_id = 8192,  // 8192 off, 8193 on
        .position = PUMP_SWITCH_AT,
        .gauge_header = &pump_gauge,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {},
    .value_callback = pump_switch_state,
    .image_count = 2,
};

constinit IconElement ign_light_icon = {
    .header = {
        .element_type = ELEMENT_ICON,
        .resource_id = 8194,  // 8194 dark, 8195 lit
        .position = IGN_LIGHT_AT,
        .gauge_header = &pump_gauge,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {},
    .value_callback = ign_light_state,
    .image_count = 2,
};

constinit ElementHeader* pump_plate_next[3] = {&pump_switch_icon.header, &ign_light_icon.header, nullptr};

constinit StaticImageElement pump_plate = background_image(4096, &pump_gauge, pump_plate_next);

constinit ElementHeader* pump_elements[2] = {&pump_plate.header, nullptr};

// Only the switch answers a click; the light does not.
constinit MouseRect pump_mouse_rects[4] = {
    mouse_group_start(),
    click_area({.at = PUMP_SWITCH_AT, .width = PUMP_SWITCH_W, .height = PUMP_SWITCH_H, .on_click = pump_switch_click}),
    mouse_group_end(),
    mouse_list_end(),
};

using pump_frame = FrameCallbacks<pump_gauge, pump_mouse_rects>;

// The plate offers "ign1_light" while it is installed and binds "pump1_ok".
static void PANEL_CALL gauge_install(uint32_t resource_handle) {
    pump_frame::gauge_install(resource_handle);
    register_int32_by_name(&ign1_light_value, "ign1_light");
}
static void PANEL_CALL gauge_initialize() {
    pump_frame::gauge_initialize();
    initialize_var_by_name(&pump1_ok_var, "pump1_ok");
}
static void PANEL_CALL gauge_kill() {
    pump_frame::gauge_kill();
    unregister_var_by_name("ign1_light");
}

GAUGE_MODULE(pump_gauge, pump_mouse_rects,
    .name = "Engine 1 Fuel Pump",
    .element_list = pump_elements,
    .install = gauge_install,
    .initialize = gauge_initialize,
    .kill = gauge_kill,
    .size = PUMP_PLATE_W + 1,  // the plate's width plus one
);
