// The airspeed gauge's value callbacks: host variable in, shown value out.
#pragma once

#include "panel_records.h"

extern "C" {
double PANEL_CALL white_needle_value(ModuleVar* var);
double PANEL_CALL red_needle_value(ModuleVar* var);
double PANEL_CALL off_flag_state(ModuleVar* var);
}

inline constexpr double AIRSPEED_SCALE_MAX = 650.0;
