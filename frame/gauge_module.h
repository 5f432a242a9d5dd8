// A module's one gauge, declared by what is its own: its name, its records
// and the callbacks with work of their own. The frame writes the rest of its
// GaugeHeader and the module's Linkage; ImportTable is the frame's already
// (exports.cpp). At the end of the gauge's records:
//
//   GAUGE_MODULE(fuel_gauge, fuel_mouse_rects,
//       .name = "Fuel Gauge",
//       .element_list = fuel_elements,
//       .update = fuel_update,  // one of its own; the others are the frame's
//       .size = 201,            // the background's width plus one
//   );
//
// The fields go in the order GaugeDefinition declares them, the header's own.
#pragma once

#include "frame.h"
#include "mouse_list.h"

// A callback left out is the frame's plain one (FrameCallbacks): it hands the
// root element, and at install and kill the mouse list, to the host.
template <GaugeHeader& gauge, MouseRect* mouse_rects>
struct GaugeDefinition {
    using frame = FrameCallbacks<gauge, mouse_rects>;

    const char* name;
    ElementHeader* const* element_list;  // the root list: the background, then null
    gauge_callback_fn query = frame::gauge_query;
    gauge_arg_callback_fn install = frame::gauge_install;
    gauge_callback_fn initialize = frame::gauge_initialize;
    gauge_callback_fn update = frame::gauge_update;
    gauge_arg_callback_fn generate = frame::gauge_generate;
    gauge_callback_fn draw = frame::gauge_draw;
    gauge_callback_fn kill = frame::gauge_kill;
    uint32_t size;  // the background's width plus one
    module_entry_fn module_init = ::module_init;
    module_entry_fn module_deinit = ::module_deinit;
};

template <GaugeHeader& gauge, MouseRect* mouse_rects>
consteval GaugeHeader gauge_header(const GaugeDefinition<gauge, mouse_rects>& d) {
    return {
        .version = GAUGE_HEADER_VERSION,
        .name = d.name,
        .element_list = d.element_list,
        .query = d.query,
        .install = d.install,
        .initialize = d.initialize,
        .update = d.update,
        .generate = d.generate,
        .draw = d.draw,
        .kill = d.kill,
        .reserved = 0,
        .size = d.size,
        .host_area = {},
    };
}

template <GaugeHeader& gauge, MouseRect* mouse_rects>
consteval struct Linkage module_linkage(const GaugeDefinition<gauge, mouse_rects>& d) {
    return {
        .link_tag = LINK_TAG,
        .module_init = d.module_init,
        .module_deinit = d.module_deinit,
        .reserved1 = 0,
        .reserved2 = 0,
        .reserved3 = 0,
        .gauges = {&gauge, nullptr},
    };
}

// The root of a gauge's element tree: its background, a static image at the
// gauge's origin drawn before everything else, and the elements drawn over it
// (`next_list`, null-ended, or null for none).
constexpr StaticImageElement background_image(uint32_t resource_id, GaugeHeader* gauge, ElementHeader** next_list) {
    return {
        .header = {
            .element_type = ELEMENT_STATIC_IMAGE,
            .resource_id = resource_id,
            .gauge_header = gauge,
            .next_list = next_list,
            .image_flags = IMAGE_FLAGS_BACKGROUND,
        },
        .image = nullptr,
    };
}

// Defines `gauge` (declared extern "C" before the records that point at it)
// and the module's exported Linkage, both constant-initialised.
#define GAUGE_MODULE(gauge, mouse_rects, ...)                                                       \
    constinit GaugeHeader gauge = gauge_header(GaugeDefinition<gauge, mouse_rects>{__VA_ARGS__}); \
    constinit struct Linkage Linkage = module_linkage(GaugeDefinition<gauge, mouse_rects>{__VA_ARGS__})
