// @NAME@: the plate, with the switch and the light over it, each an icon of
// two pictures that the named variable chooses.
#include "switch_gauge.h"

static_assert(SWITCH_AT.x >= 0 && SWITCH_AT.y >= 0 && SWITCH_AT.x + SWITCH_WIDTH <= PLATE_WIDTH &&
                  SWITCH_AT.y + SWITCH_HEIGHT <= PLATE_HEIGHT,
              "the switch lies on the plate");
static_assert(LIGHT_AT.x >= 0 && LIGHT_AT.y >= 0 && LIGHT_AT.x + LIGHT_SIZE <= PLATE_WIDTH &&
                  LIGHT_AT.y + LIGHT_SIZE <= PLATE_HEIGHT,
              "the light lies on the plate");

constinit IconElement switch_icon = {
    .header = {
        .element_type = ELEMENT_ICON,
        .resource_id = 8192,  // 8192 off, 8193 on
        .position = SWITCH_AT,
        .gauge_header = &@NAME@_gauge,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {},  // no host variable: the callback reads the named one
    .value_callback = switch_shown,
    .image_count = 2,
};

constinit IconElement light_icon = {
    .header = {
        .element_type = ELEMENT_ICON,
        .resource_id = 8194,  // 8194 dark, 8195 lit
        .position = LIGHT_AT,
        .gauge_header = &@NAME@_gauge,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {},
    .value_callback = switch_shown,
    .image_count = 2,
};

constinit ElementHeader* plate_next[3] = {&switch_icon.header, &light_icon.header, nullptr};

constinit StaticImageElement plate = background_image(4096, &@NAME@_gauge, plate_next);

constinit ElementHeader* @NAME@_elements[2] = {&plate.header, nullptr};

// One click area, over the switch's pictures.
constinit MouseRect @NAME@_mouse_rects[4] = {
    mouse_group_start(),
    click_area({.at = SWITCH_AT, .width = SWITCH_WIDTH, .height = SWITCH_HEIGHT, .on_click = switch_click}),
    mouse_group_end(),
    mouse_list_end(),
};

// Install offers the variable and kill withdraws it; the other callbacks are
// the frame's.
GAUGE_MODULE(@NAME@_gauge, @NAME@_mouse_rects,
    .name = "@NAME@",
    .element_list = @NAME@_elements,
    .install = switch_install,
    .kill = switch_kill,
    .size = PLATE_WIDTH + 1,  // the plate's width plus one
);
