// A service table whose every service returns at once, so that a gauge's own
// cost can be set against the cost of one call through the table.
#pragma once

#include "panel_records.h"

// The host record `image` points at after install; gauges read 4 bytes in.
struct NullImage {
    uint32_t tag;
    int32_t width;
    int32_t height;
};

PanelServices* null_services();

// The mouse list the last mouse_list_install was given.
MouseRect* null_services_mouse_list();
