// A live panel's step with a gauge's needles moving, the gauge alone in a
// window of its scaled size, against one copy of that window's pixels, in one
// run.
#pragma once

#include <string>

#include "interleaved.h"

struct LiveStep {
    Interleaved timing;         // the step against the window copy
    int width = 0, height = 0;  // the window
    double changed = 0;         // window pixels made again a step, on average
    // Of the frames a step makes, on average: the pixels that differ from the
    // frame before, those its rectangles copy and a client taking them is
    // sent, those of the one box holding them all, and the time it took to
    // make the frame (compare, rectangles, copies).
    double differing = 0, sent = 0, box = 0, publish_us = 0;
    std::string error;          // empty, or why it could not be measured
};

// Gauge `gauge` of module `module` (MODULE.gau in `folder`), `own_width` x
// `own_height` pixels, at `scale` times its size, stepped as the live loop
// steps it, every needle swept to new angles every step (needle_sweep.h).
LiveStep bench_live_step(const std::string& folder, const std::string& module, const std::string& gauge,
                         int own_width, int own_height, int scale, int rounds);
