// WZT Jet Engine 1 Ignitor: the rocker at OFF, with the rocker at IGN over it
// as an icon that is hidden while the switch is off.
#include "ignitor.h"

constinit IconElement ignitor_switch_icon = {
    .header = {
        .element_type = ELEMENT_ICON,
        .resource_id = 8192,
        .position = {0, 0},
        .reserved_point = {0, 0},
        .image_offset = {0, 0},
        .gauge_header = &ignitor_gauge,
        .reserved_link = nullptr,
        .next_list = nullptr,
        .failure_list = nullptr,
        .image_flags = IMAGE_FLAGS_OVERLAY | IMAGE_HIDDEN,  // starts at OFF
    },
    .source_var = {},
    .value_callback = nullptr,
    .image_count = 2,
};

constinit ElementHeader* ignitor_background_next[2] = {&ignitor_switch_icon.header, nullptr};

constinit StaticImageElement ignitor_background = background_image(4096, &ignitor_gauge, ignitor_background_next);

constinit ElementHeader* ignitor_element_list[2] = {&ignitor_background.header, nullptr};

// One click area over the whole 56 x 94 face.
constinit MouseRect ignitor_mouse_rects[4] = {
    mouse_group_start(),
    click_area({.at = {0, 0}, .width = 56, .height = 94, .on_click = switch_click}),
    mouse_group_end(),
    mouse_list_end(),
};

constinit SoundRecord click_sound = {
    .sound_name = "CLICK",
    .buffer_set = nullptr,
};

constinit SoundRecord* ignitor_sounds[2] = {&click_sound, nullptr};

// The module has nothing to set up or tear down; one entry serves both.
static void PANEL_CALL module_entry() {}

// Query, generate and draw are the frame's.
GAUGE_MODULE(ignitor_gauge, ignitor_mouse_rects,
    .name = "WZT Jet Engine 1 Ignitor",
    .element_list = ignitor_element_list,
    .install = gauge_install,
    .initialize = gauge_initialize,
    .update = gauge_update,
    .kill = gauge_kill,
    .size = 57,  // background width plus one
    .module_init = module_entry,
    .module_deinit = module_entry,
);
