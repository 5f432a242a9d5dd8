// What a panel's gauges are made of, for an inspector: each placed gauge's
// elements as last drawn and its click areas, and what lies under a window
// pixel. Read on demand, on the panel's thread, from the records and the
// host's state; nothing of it is kept.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "panel/panel.h"

namespace panelhost {

struct InspectedElement {
    size_t index = 0;   // in drawing order
    const char* kind;   // "static image", "icon", "needle"
    uint32_t bitmap = 0;               // its resource id
    std::optional<uint32_t> variable;  // a needle's or an icon's host variable, unless its var_id is 0
    std::optional<double> value;       // a needle's or an icon's last value, once evaluated
    bool hidden = false;               // image_flags bit 30: not drawn
    PanelRect bounds;                  // in the gauge's pixels; empty: nothing shown
};

struct InspectedClickArea {
    size_t record = 0;  // in its mouse list
    PanelRect box;      // in the gauge's pixels
    int32_t cursor = 0;
    uint32_t help_id = 0;
    uint32_t mouse_flags = 0;
    bool registered = false;  // its list is registered, so clicks reach it
    bool callback = false;    // it has a mouse callback
};

struct InspectedGauge {
    const PlacedGauge* placed = nullptr;
    std::vector<InspectedElement> elements;
    std::vector<InspectedClickArea> click_areas;
    std::string error;  // a mouse list whose records no longer hold: its areas are left out
};

std::vector<InspectedGauge> inspect_panel(const Panel& panel);

struct InspectedPoint {
    const PlacedGauge* gauge = nullptr;  // the topmost whose rectangle holds the point
    int gauge_x = 0, gauge_y = 0;        // the point in its own pixels
    std::optional<InspectedElement> element;  // the topmost of its elements drawn there
    // The click area a click there goes to, and its gauge's.
    const PlacedGauge* click_gauge = nullptr;
    std::optional<InspectedClickArea> click_area;
    std::string error;
};

InspectedPoint inspect_point(const Panel& panel, int x, int y);

}  // namespace panelhost
