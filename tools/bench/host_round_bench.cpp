#include "host_round_bench.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "element_walk.h"
#include "services/panel_host.h"

// Every heap allocation in the program is counted, so that a round's own can be told.
namespace {
long heap_allocations = 0;
}

void* operator new(size_t size) {
    ++heap_allocations;
    if (void* p = malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

namespace {

// The least variable value at or beyond `from` that the needle shows at
// `end` (its scale's top or bottom, by `direction`), or `from` when the
// callback shows it there already: doubling steps out, then halving back.
double variable_for(value_callback_fn callback, double end, double direction, double from = 0.0) {
    ModuleVar var = {};
    auto reaches = [&](double v) {
        var.value = v;
        const double shown = callback(&var);
        return direction > 0 ? shown >= end : shown <= end;
    };
    if (reaches(from)) return from;
    double short_of = from, reached = from + direction;
    for (int i = 0; i < 60 && !reaches(reached); ++i) short_of = reached, reached = from + (reached - from) * 2;
    if (!reaches(reached)) return reached;
    for (int i = 0; i < 100; ++i) {
        const double mid = (short_of + reached) / 2;
        if (mid == short_of || mid == reached) break;
        (reaches(mid) ? reached : short_of) = mid;
    }
    return reached;
}

struct Sweep {
    uint32_t var_id;
    double low, high;  // the variable's span
    unsigned pace;
};

}  // namespace

HostRound bench_host_round(const char* path, int rounds) {
    using namespace panelhost;
    HostRound out;
    PanelHost host(HostOptions{.call_log_limit = 0, .key_event_limit = 0});
    Module* module = nullptr;
    if (Status s = host.load(path, &module); !s) return out.error = s.error, out;
    Gauge& gauge = *module->gauges[0];
    for (Status s : {host.install(gauge), host.initialize(gauge)})
        if (!s) return out.error = s.error, out;

    // The needles' variables in order of id, each at a pace of its own; two
    // needles on one variable share it.
    std::vector<Sweep> sweeps;
    const unsigned paces[] = {7, 11, 13, 17, 19, 23, 29, 31};
    std::vector<ElementHeader*> elements;
    walk_elements(gauge.root, elements);
    for (ElementHeader* e : elements) {
        ModuleVar* var = var_of(e);
        if (e->element_type == ELEMENT_ICON && var->var_id) host.set_variable(var->var_id, 1);
        if (e->element_type != ELEMENT_NEEDLE) continue;
        auto* needle = reinterpret_cast<NeedleElement*>(e);
        if (!needle->calibration_count) continue;
        const double top = needle->calibration[needle->calibration_count - 1].value;
        const double bottom = needle->calibration[0].value;
        Sweep s{.var_id = var->var_id, .low = bottom, .high = top, .pace = 0};
        if (value_callback_fn callback = needle->value_callback) {
            s.low = variable_for(callback, bottom, -1.0);
            s.high = variable_for(callback, top, +1.0);
        }
        bool seen = false;
        for (const Sweep& other : sweeps) seen |= other.var_id == s.var_id;
        if (!seen) sweeps.push_back(s);
    }
    std::sort(sweeps.begin(), sweeps.end(), [](const Sweep& a, const Sweep& b) { return a.var_id < b.var_id; });
    for (size_t i = 0; i < sweeps.size(); ++i) sweeps[i].pace = paces[i % 8];
    out.needles = int(sweeps.size());
    if (sweeps.empty()) return out;

    // 651 steps over each span, as many as the airspeed's 0 to 650 knots.
    unsigned step = 0;
    bool failed = false;
    auto round = [&](int n, int = 0) {
        for (int i = 0; i < n; ++i, ++step) {
            for (const Sweep& s : sweeps)
                host.set_variable(s.var_id, s.low + (s.high - s.low) * double(step * s.pace % 651) / 650.0);
            failed |= !host.update(gauge).ok() || !host.draw(gauge).ok();
        }
    };
    round(1);
    const Picture& frame = host.frame(gauge);
    out.width = frame.width;
    out.height = frame.height;
    std::vector<uint8_t> copy(frame.rgba.size());
    auto frame_copy = [&](int n, int) {
        for (int i = 0; i < n; ++i) memcpy(copy.data(), frame.rgba.data(), copy.size());
    };

    round(100);
    const long before = heap_allocations;
    round(1000);
    out.allocations = double(heap_allocations - before) / 1000;
    out.timing = interleaved(rounds, 4, frame_copy, round);
    if (failed) out.error = "a round failed";
    return out;
}
