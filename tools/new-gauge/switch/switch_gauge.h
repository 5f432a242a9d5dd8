// @NAME@'s records and callbacks, shared by its two source files.
#pragma once

#include "@NAME@.h"
#include "gauge_module.h"

extern "C" {
extern GaugeHeader @NAME@_gauge;
extern MouseRect @NAME@_mouse_rects[4];

// The switch's and the light's picture: 1.0 while the variable is on, else 0.0.
double PANEL_CALL switch_shown(ModuleVar*);
int32_t PANEL_CALL switch_click(uint32_t, uint32_t);
void PANEL_CALL switch_install(uint32_t resource_handle);
void PANEL_CALL switch_kill();
}
