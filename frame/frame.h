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

extern "C" void PANEL_CALL module_init();
extern "C" void PANEL_CALL module_deinit();
