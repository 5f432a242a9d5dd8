// The panel host's update-and-draw round for one gauge, against one copy of
// that gauge's frame pixels, in one run.
#pragma once

#include <string>

#include "interleaved.h"

struct HostRound {
    int needles = 0;             // the variables moved; none: nothing measured
    Interleaved timing;          // the round against the frame copy
    double allocations = 0;      // heap allocations per round
    int width = 0, height = 0;   // the frame
    std::string error;           // empty, or why it could not be measured
};

// The gauge at `path` loaded into a host set up as ./panelhost runs (no call
// log), every needle's variable swept over the span its value callback shows
// on the needle's scale, each at a pace of its own, so that every round draws
// new angles; every icon's variable held at 1. A gauge without needles is
// loaded, installed and left (needles 0).
HostRound bench_host_round(const char* path, int rounds);
