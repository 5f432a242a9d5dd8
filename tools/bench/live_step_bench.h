// A live panel's step with the airspeed gauge's needles moving, the gauge
// alone in a window of its scaled size, against one copy of that window's
// pixels, in one run.
#pragma once

#include <string>

#include "interleaved.h"

struct LiveStep {
    Interleaved timing;        // the step against the window copy
    int width = 0, height = 0;  // the window
    std::string error;          // empty, or why it could not be measured
};

// The gauge in `module_folder` (KVR_Q11.Asi.gau) at `scale` times its size,
// stepped as the live loop steps it at its rate, both needles swept to new
// angles every step.
LiveStep bench_live_step(const std::string& module_folder, int scale, int rounds);
