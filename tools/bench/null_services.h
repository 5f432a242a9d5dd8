// A service table whose every service returns at once, so that a gauge's own
// cost can be set against the cost of one call through the table.
#pragma once

#include "panel_records.h"

PanelServices* null_services();

// The mouse list the last mouse_list_install was given.
MouseRect* null_services_mouse_list();
