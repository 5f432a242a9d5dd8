// The example panel's fuel pump gauge: records and callbacks shared by its
// two source files.
#pragma once

#include "gauge_module.h"

extern "C" {
extern GaugeHeader pump_gauge;
extern IconElement pump_switch_icon;
extern IconElement ign_light_icon;
extern MouseRect pump_mouse_rects[4];

// "ign1_light": registered here, written by the ignitor.
extern int32_t ign1_light_value;
// Bound to the ignitor's "pump1_ok"; the switch's position lives there.
extern ModuleVar pump1_ok_var;

double PANEL_CALL pump_switch_state(ModuleVar*);
double PANEL_CALL ign_light_state(ModuleVar*);
int32_t PANEL_CALL pump_switch_click(uint32_t, uint32_t);
}

// The plate and where the switch and the light sit on it, with their sizes:
// art.py reads them here and draws each piece to them.
inline constexpr int PUMP_PLATE_W = 104, PUMP_PLATE_H = 94;
inline constexpr PanelPoint PUMP_SWITCH_AT = {10, 24};
inline constexpr int PUMP_SWITCH_W = 34, PUMP_SWITCH_H = 56;
inline constexpr PanelPoint IGN_LIGHT_AT = {56, 32};
inline constexpr int IGN_LIGHT_SIZE = 40;
