// @NAME@: the dial, with the needle over it.
#include "gauge_module.h"
#include "@NAME@.h"

extern "C" GaugeHeader @NAME@_gauge;

// The needle's calibration table, made by the compiler from the scale.
constinit auto needle_calibration = calibrate_needle<NEEDLE_SCALE>();

constinit NeedleElement needle = {
    .header = {
        .element_type = ELEMENT_NEEDLE,
        .resource_id = 8192,
        .position = NEEDLE_SCALE.centre,
        .reserved_point = {0, 0},
        .image_offset = NEEDLE_PIVOT,
        .gauge_header = &@NAME@_gauge,
        .reserved_link = nullptr,
        .next_list = nullptr,
        .failure_list = nullptr,
        .image_flags = IMAGE_FLAGS_OVERLAY,
    },
    .source_var = {.var_id = NEEDLE_VAR},
    .value_callback = needle_value,
    .reference_point = needle_reference_point<NEEDLE_SCALE>(),
    .calibration = needle_calibration.points,
    .calibration_count = needle_calibration.count,
};

constinit ElementHeader* dial_next[2] = {&needle.header, nullptr};

constinit StaticImageElement dial = background_image(4096, &@NAME@_gauge, dial_next);

constinit ElementHeader* @NAME@_elements[2] = {&dial.header, nullptr};

// No click areas: a group holding nothing (mouse_list.h makes click areas).
constinit MouseRect @NAME@_mouse_rects[3] = {mouse_group_start(), mouse_group_end(), mouse_list_end()};

// The plain frame: nothing but the element and mouse lists handed over. A
// callback of its own goes here too, as .update = @NAME@_update, say
// (gauge_module.h).
GAUGE_MODULE(@NAME@_gauge, @NAME@_mouse_rects,
    .name = "@NAME@",
    .element_list = @NAME@_elements,
    .size = DIAL_SIZE + 1,  // the dial's width plus one
);
