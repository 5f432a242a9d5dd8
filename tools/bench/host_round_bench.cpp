/*
 * Loads one gauge into a host, sweeps its needles and times update plus draw against a memcpy of
 * the gauge's frame. One lambda does the round for warm-up, allocation count and timing alike, and
 * its step counter runs on through all three, so the sweep carries on where it stopped. A failed
 * load, install or initialize returns early with its error.
 */
#include "host_round_bench.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "needle_sweep.h"
#include "services/panel_host.h"

// Every heap allocation in the program is counted, so that a round's own can be told.
namespace {
long heap_allocations = 0;
}

void* operator new(size_t size) {
    ++heap_allocations;
    // malloc(0) may return null, which would pass for running out of memory, so an empty request
    // asks for one byte.
    if (void* p = malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

HostRound bench_host_round(const char* path, int rounds) {
    using namespace panelhost;
    HostRound out;
    PanelHost host(HostOptions{.call_log_limit = 0, .key_event_limit = 0});
    Module* module = nullptr;
    if (Result s = host.load(path, &module); !s) return out.error = s.error, out;
    Gauge& gauge = *module->gauges[0];
    for (Result s : {host.install(gauge), host.initialize(gauge)})
        if (!s) return out.error = s.error, out;

    const std::vector<NeedleSweep> sweeps = needle_sweeps(host, gauge);
    out.needles = int(sweeps.size());
    if (sweeps.empty()) return out;

    unsigned step = 0;
    bool failed = false;
    auto round = [&](int n, int = 0) {
        for (int i = 0; i < n; ++i, ++step) {
            sweep_to(host, sweeps, step);
            failed |= !host.update(gauge).ok() || !host.draw(gauge).ok();
        }
    };
    // The first draw comes before the copy buffer is sized from the frame.
    round(1);
    const Picture& frame = host.frame(gauge);
    out.width = frame.width;
    out.height = frame.height;
    std::vector<uint8_t> copy(frame.rgba.size());
    auto frame_copy = [&](int n, int) {
        for (int i = 0; i < n; ++i) memcpy(copy.data(), frame.rgba.data(), copy.size());
    };

    round(100);
    // Counted before interleaved() runs, whose own growing vectors would add to the total.
    const long before = heap_allocations;
    round(1000);
    out.allocations = double(heap_allocations - before) / 1000;
    out.timing = interleaved(rounds, 4, frame_copy, round);
    if (failed) out.error = "a round failed";
    return out;
}
