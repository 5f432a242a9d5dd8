// Every needle of a gauge moved to new angles each step, as the host round
// and the live step drive them.
#pragma once

#include <stdint.h>

#include <vector>

#include "services/panel_host.h"

struct NeedleSweep {
    uint32_t var_id;
    double low, high;  // the variable's span
    unsigned pace;
};

// For the installed `gauge`: every needle's variable, swept over the span its
// value callback shows on the needle's scale, each at a pace of its own; two
// needles on one variable share it. Every icon's variable is set to 1.
std::vector<NeedleSweep> needle_sweeps(panelhost::PanelHost& host, panelhost::Gauge& gauge);

// The variables at step `step` of the sweeps: 651 steps over each span, as
// many as the airspeed's 0 to 650 knots.
void sweep_to(panelhost::PanelHost& host, const std::vector<NeedleSweep>& sweeps, unsigned step);
