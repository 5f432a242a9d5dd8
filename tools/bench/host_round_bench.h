// The panel host's update-and-draw round for one gauge, against one copy of
// that gauge's frame pixels, in one run.
#pragma once

#include <string>

#include "interleaved.h"

struct HostRound {
    Interleaved timing;          // the round against the frame copy
    double allocations = 0;      // heap allocations per round
    int width = 0, height = 0;   // the frame
    std::string error;           // empty, or why it could not be measured
};

// The gauge at `path` loaded into a host set up as ./panelhost runs (no call
// log), its needles swept to new angles every round.
HostRound bench_host_round(const char* path, int rounds);
