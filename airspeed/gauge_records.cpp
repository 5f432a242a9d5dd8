// KVR_Q11.Asi: one dial, an OFF flag and two needles, chained in drawing order
// dial -> flag -> red needle -> white needle.
#include "gauge_module.h"
#include "value_callbacks.h"

extern "C" GaugeHeader airspeed_gauge;

// Half a degree per knot clockwise from straight up, about (145, 147): points
// on the dial at 0, 400 and 650 knots, each within half a degree of its mark,
// the tables this module has always carried (calibrate_needle in scale.h
// makes exact ones for a new gauge). reference_point is the last point.
constinit NonlinearityPoint white_needle_calibration[3] = {
    {.x = 144, .y = 23, .value = 0.0, .reserved = 0.0},
    {.x = 102, .y = 267, .value = 400.0, .reserved = 0.0},
    {.x = 73, .y = 45, .value = 650.0, .reserved = 0.0},
};

constinit NonlinearityPoint red_needle_calibration[3] = {
    {.x = 144, .y = 23, .value = 0.0, .reserved = 0.0},
    {.x = 102, .y = 267, .value = 400.0, .reserved = 0.0},
    {.x = 73, .y = 45, .value = 650.0, .reserved = 0.0},
};

constinit FailureRecord needle_failures[3] = {
    {.key = 6, .action = 1, .reserved = 0},
    {.key = 3, .action = 2, .reserved = 0},
    {},
};

constinit FailureRecord flag_failures[3] = {
    {.key = 6, .action = 2, .reserved = 0},
    {.key = 3, .action = 2, .reserved = 0},
    {},
};

constinit NeedleElement white_needle = {
    .header = {
        .element_type = ELEMENT_NEEDLE,
        .resource_id = 8192,
        .position = {145, 147},
        .reserved_point = {0, 0},
        .image_offset = {37, 10},
        .gauge_header = &airspeed_gauge,
        .reserved_link = nullptr,
        .next_list = nullptr,
        .failure_list = needle_failures,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {.var_id = 61},
    .value_callback = white_needle_value,
    .reference_point = {73, 45},
    .calibration = white_needle_calibration,
    .calibration_count = 3,
};

constinit ElementHeader* red_needle_next[2] = {&white_needle.header, nullptr};

constinit NeedleElement red_needle = {
    .header = {
        .element_type = ELEMENT_NEEDLE,
        .resource_id = 8211,
        .position = {145, 147},
        .reserved_point = {0, 0},
        .image_offset = {0, 3},
        .gauge_header = &airspeed_gauge,
        .reserved_link = nullptr,
        .next_list = red_needle_next,
        .failure_list = needle_failures,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {.var_id = 63},
    .value_callback = red_needle_value,
    .reference_point = {73, 45},
    .calibration = red_needle_calibration,
    .calibration_count = 3,
};

constinit ElementHeader* off_flag_next[2] = {&red_needle.header, nullptr};

constinit IconElement off_flag = {
    .header = {
        .element_type = ELEMENT_ICON,
        .resource_id = 8195,
        .position = {20, 66},
        .reserved_point = {0, 0},
        .image_offset = {0, 0},
        .gauge_header = &airspeed_gauge,
        .reserved_link = nullptr,
        .next_list = off_flag_next,
        .failure_list = flag_failures,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {.var_id = 1},
    .value_callback = off_flag_state,
    .image_count = 2,
};

constinit ElementHeader* dial_background_next[2] = {&off_flag.header, nullptr};

constinit StaticImageElement dial_background = background_image(4096, &airspeed_gauge, dial_background_next);

constinit ElementHeader* airspeed_elements[2] = {&dial_background.header, nullptr};

// Help only: the gauge answers no click. The help id binds; its meaning is
// the host's.
constexpr uint32_t AIRSPEED_HELP_ID = 0xA003;

constinit MouseRect airspeed_mouse_rects[3] = {
    mouse_group_start(AIRSPEED_HELP_ID),
    mouse_group_end(),
    mouse_list_end(),
};

// The plain frame: nothing but the element and mouse lists handed over.
GAUGE_MODULE(airspeed_gauge, airspeed_mouse_rects,
    .name = "KVR_Q11.Asi",
    .element_list = airspeed_elements,
    .size = 293,  // dial width plus one
);
