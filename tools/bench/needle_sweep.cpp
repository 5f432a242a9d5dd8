#include "needle_sweep.h"

#include <algorithm>

#include "services/element_tree.h"

using namespace panelhost;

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

}  // namespace

std::vector<NeedleSweep> needle_sweeps(PanelHost& host, Gauge& gauge) {
    // The needles' variables in order of id, each at a pace of its own.
    std::vector<NeedleSweep> sweeps;
    const unsigned paces[] = {7, 11, 13, 17, 19, 23, 29, 31};
    for (ElementHeader* e : gauge_elements(gauge)) {
        ModuleVar* var = source_var(e);
        if (e->element_type == ELEMENT_ICON && var->var_id) host.set_variable(var->var_id, 1);
        if (e->element_type != ELEMENT_NEEDLE) continue;
        auto* needle = reinterpret_cast<NeedleElement*>(e);
        if (!needle->calibration_count) continue;
        const double top = needle->calibration[needle->calibration_count - 1].value;
        const double bottom = needle->calibration[0].value;
        NeedleSweep s{.var_id = var->var_id, .low = bottom, .high = top, .pace = 0};
        if (value_callback_fn callback = needle->value_callback) {
            s.low = variable_for(callback, bottom, -1.0);
            s.high = variable_for(callback, top, +1.0);
        }
        bool seen = false;
        for (const NeedleSweep& other : sweeps) seen |= other.var_id == s.var_id;
        if (!seen) sweeps.push_back(s);
    }
    std::sort(sweeps.begin(), sweeps.end(), [](const NeedleSweep& a, const NeedleSweep& b) { return a.var_id < b.var_id; });
    for (size_t i = 0; i < sweeps.size(); ++i) sweeps[i].pace = paces[i % 8];
    return sweeps;
}

void sweep_to(PanelHost& host, const std::vector<NeedleSweep>& sweeps, unsigned step) {
    for (const NeedleSweep& s : sweeps)
        host.set_variable(s.var_id, s.low + (s.high - s.low) * double(step * s.pace % 651) / 650.0);
}
