// Pieces of the gauge lifecycle that every module shares.
#pragma once

#include "services.h"

// The root element is the first entry of the gauge's root list; the services
// always get the element itself, never the list.
inline ElementHeader* root_element(const GaugeHeader& gauge) { return gauge.element_list[0]; }

// element_list_install, then the mouse list installed against the host's image
// record of the background and registered.
void frame_install(GaugeHeader& gauge, MouseRect* mouse_rects, uint32_t resource_handle);

// Mouse list withdrawn first, then the elements.
void frame_kill(GaugeHeader& gauge, MouseRect* mouse_rects);

// The seven callbacks of a gauge that only hands its records to the host,
// named in its GaugeHeader as FrameCallbacks<gauge, mouse_rects>::gauge_query
// and so on. A gauge with work of its own calls these around it.
template <GaugeHeader& gauge, MouseRect* mouse_rects>
struct FrameCallbacks {
    static void PANEL_CALL gauge_query() { element_list_query(root_element(gauge)); }
    static void PANEL_CALL gauge_install(uint32_t resource_handle) {
        frame_install(gauge, mouse_rects, resource_handle);
    }
    static void PANEL_CALL gauge_initialize() { element_list_initialize(root_element(gauge)); }
    static void PANEL_CALL gauge_update() { element_list_update(root_element(gauge)); }
    static void PANEL_CALL gauge_generate(uint32_t value) { element_list_generate(root_element(gauge), value); }
    static void PANEL_CALL gauge_draw() { element_list_plot(root_element(gauge)); }
    static void PANEL_CALL gauge_kill() { frame_kill(gauge, mouse_rects); }
};

extern "C" void PANEL_CALL module_init();
extern "C" void PANEL_CALL module_deinit();
