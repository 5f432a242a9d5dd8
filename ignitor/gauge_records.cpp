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

constinit StaticImageElement ignitor_background = {
    .header = {
        .element_type = ELEMENT_STATIC_IMAGE,
        .resource_id = 4096,
        .position = {0, 0},
        .reserved_point = {0, 0},
        .image_offset = {0, 0},
        .gauge_header = &ignitor_gauge,
        .reserved_link = nullptr,
        .next_list = ignitor_background_next,
        .failure_list = nullptr,
        .image_flags = IMAGE_FLAGS_BACKGROUND,
    },
    .image = nullptr,
};

constinit ElementHeader* ignitor_element_list[2] = {&ignitor_background.header, nullptr};

// One click area over the whole 56 x 94 face.
constinit MouseRect ignitor_mouse_rects[4] = {
    {.rect_type = MOUSE_GROUP_START, .cursor = -1},
    {
        .rect_type = MOUSE_CLICK_AREA,
        .box_x = 0,
        .box_y = 0,
        .box_w = 56,
        .box_h = 94,
        .cursor = 5,
        .help_id = 0,
        .mouse_flags = 0x20000000,
        .reserved_id = 0,
        .mouse_callback = switch_click,
        .reserved_ptr = nullptr,
    },
    {.rect_type = MOUSE_GROUP_END, .cursor = -1},
    {.rect_type = MOUSE_LIST_END, .cursor = -1},
};

constinit SoundRecord click_sound = {
    .sound_name = "CLICK",
    .buffer_set = nullptr,
};

constinit SoundRecord* ignitor_sounds[2] = {&click_sound, nullptr};

constinit GaugeHeader ignitor_gauge = {
    .version = GAUGE_HEADER_VERSION,
    .name = "WZT Jet Engine 1 Ignitor",
    .element_list = ignitor_element_list,
    .query = ignitor_frame::gauge_query,
    .install = gauge_install,
    .initialize = gauge_initialize,
    .update = gauge_update,
    .generate = ignitor_frame::gauge_generate,
    .draw = ignitor_frame::gauge_draw,
    .kill = gauge_kill,
    .reserved = 0,
    .size = 57,  // background width plus one
    .host_area = {},
};

// The module has nothing to set up or tear down; one entry serves both.
static void PANEL_CALL module_entry() {}

constinit struct Linkage Linkage = {
    .link_tag = LINK_TAG,
    .module_init = module_entry,
    .module_deinit = module_entry,
    .reserved1 = 0,
    .reserved2 = 0,
    .reserved3 = 0,
    .gauges = {&ignitor_gauge, nullptr},
};
