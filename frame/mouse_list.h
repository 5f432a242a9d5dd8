// A gauge's mouse list, record by record, with the host's codes filled in:
//   constinit MouseRect switch_mouse_rects[4] = {
//       mouse_group_start(),
//       click_area({.at = {0, 0}, .width = 56, .height = 94, .on_click = switch_click}),
//       mouse_group_end(),
//       mouse_list_end(),
//   };
#pragma once

#include "panel_records.h"

// A rectangle of the background, in its pixels, and what a click in it runs.
struct ClickArea {
    PanelPoint at;  // top-left corner
    int32_t width;
    int32_t height;
    mouse_callback_fn on_click;
};

constexpr MouseRect click_area(const ClickArea& area) {
    return {
        .rect_type = MOUSE_CLICK_AREA,
        .box_x = area.at.x,
        .box_y = area.at.y,
        .box_w = area.width,
        .box_h = area.height,
        .cursor = CLICK_AREA_CURSOR,
        .help_id = 0,
        .mouse_flags = CLICK_AREA_MOUSE_FLAGS,
        .reserved_id = 0,
        .mouse_callback = area.on_click,
        .reserved_ptr = nullptr,
    };
}

// The group's start may carry a help id, the host's code for the help shown
// over the gauge (the gauge names its own).
constexpr MouseRect mouse_group_start(uint32_t help_id = 0) {
    return {.rect_type = MOUSE_GROUP_START, .cursor = NO_CURSOR, .help_id = help_id};
}

constexpr MouseRect mouse_group_end() { return {.rect_type = MOUSE_GROUP_END, .cursor = NO_CURSOR}; }

constexpr MouseRect mouse_list_end() { return {.rect_type = MOUSE_LIST_END, .cursor = NO_CURSOR}; }
