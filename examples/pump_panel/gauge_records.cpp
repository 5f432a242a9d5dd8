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

constinit StaticImageElement pump_plate = {
    .header = {
        .element_type = ELEMENT_STATIC_IMAGE,
        .resource_id = 4096,
        .gauge_header = &pump_gauge,
        .next_list = pump_plate_next,
        .image_flags = IMAGE_FLAGS_BACKGROUND,
    },
    .image = nullptr,
};

constinit ElementHeader* pump_elements[2] = {&pump_plate.header, nullptr};

// Only the switch answers a click; the light does not.
constinit MouseRect pump_mouse_rects[4] = {
    {.rect_type = MOUSE_GROUP_START, .cursor = -1},
    {
        .rect_type = MOUSE_CLICK_AREA,
        .box_x = PUMP_SWITCH_AT.x,
        .box_y = PUMP_SWITCH_AT.y,
        .box_w = PUMP_SWITCH_W,
        .box_h = PUMP_SWITCH_H,
        .cursor = 5,
        .mouse_flags = 0x20000000,
        .mouse_callback = pump_switch_click,
    },
    {.rect_type = MOUSE_GROUP_END, .cursor = -1},
    {.rect_type = MOUSE_LIST_END, .cursor = -1},
};

using pump_frame = FrameCallbacks<pump_gauge, pump_mouse_rects>;

// The plate offers "ign1_light" while it is installed and binds "pump1_ok".
static void PANEL_CALL gauge_install(uint32_t resource_handle) {
    pump_frame::gauge_install(resource_handle);
    register_var_by_name(&ign1_light_value, NAMED_VAR_TYPE, "ign1_light");
}
static void PANEL_CALL gauge_initialize() {
    pump_frame::gauge_initialize();
    initialize_var_by_name(&pump1_ok_var, "pump1_ok");
}
static void PANEL_CALL gauge_kill() {
    pump_frame::gauge_kill();
    unregister_var_by_name("ign1_light");
}

constinit GaugeHeader pump_gauge = {
    .version = GAUGE_HEADER_VERSION,
    .name = "Engine 1 Fuel Pump",
    .element_list = pump_elements,
    .query = pump_frame::gauge_query,
    .install = gauge_install,
    .initialize = gauge_initialize,
    .update = pump_frame::gauge_update,
    .generate = pump_frame::gauge_generate,
    .draw = pump_frame::gauge_draw,
    .kill = gauge_kill,
    .reserved = 0,
    .size = 105,  // the 104-pixel plate's width plus one
    .host_area = {},
};

constinit struct Linkage Linkage = {
    .link_tag = LINK_TAG,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .gauges = {&pump_gauge, nullptr},
};
