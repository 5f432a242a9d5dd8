/*
 * Copies the state of a panel's gauges into plain records that an inspector can show. One entry
 * walks every placed gauge, the other asks what lies under a single pixel, and both go through the
 * same two converters, so an element reads alike either way. The results point back at the panel's
 * own PlacedGauge entries and are good only while those stay in place.
 */
#include "panel/panel_inspection.h"

#include "services/element_tree.h"
#include "services/gauge_geometry.h"

namespace panelhost {

namespace {

InspectedElement inspected(const Gauge& gauge, const ElementHeader* e, size_t index) {
    InspectedElement out{.index = index, .kind = element_kind(e), .bitmap = e->resource_id};
    if (!out.kind) out.kind = "unknown";
    const ModuleVar* v = source_var(e);
    if (v && v->var_id) out.variable = v->var_id;  // 0: none, as the panel's state counts them
    // An element with no entry, or one not yet evaluated, keeps an empty value, so it can be told
    // from a real 0.
    if (const auto it = gauge.elements.find(e); it != gauge.elements.end() && it->second.evaluated && v)
        out.value = it->second.shown;
    const ElementPlace place = element_place(gauge, e);
    out.hidden = place.hidden;
    out.bounds = place.bounds;
    return out;
}

InspectedClickArea inspected(const ClickArea& a) {
    const MouseRect& r = *a.rect;
    return {.record = a.record,
            .box = {r.box_x, r.box_y, r.box_w, r.box_h},
            .cursor = r.cursor,
            .help_id = r.help_id,
            .mouse_flags = r.mouse_flags,
            .registered = a.list->registered,
            .callback = r.mouse_callback != nullptr};
}

}  // namespace

std::vector<InspectedGauge> inspect_panel(const Panel& panel) {
    std::vector<InspectedGauge> gauges;
    for (const PlacedGauge& p : panel.gauges()) {
        InspectedGauge g{.placed = &p};
        const std::vector<ElementHeader*> order = gauge_elements(*p.gauge);
        for (size_t i = 0; i < order.size(); ++i) g.elements.push_back(inspected(*p.gauge, order[i], i));
        std::vector<ClickArea> areas;
        g.error = click_areas(*p.gauge, areas);
        // When the mouse lists fail the check, nothing that click_areas may have put in `areas` is
        // shown.
        if (g.error.empty())
            for (const ClickArea& a : areas) g.click_areas.push_back(inspected(a));
        gauges.push_back(std::move(g));
    }
    return gauges;
}

InspectedPoint inspect_point(const Panel& panel, int x, int y) {
    InspectedPoint out;
    // The gauge that takes the click and the topmost gauge are reported separately, since they can
    // differ.
    const PanelClickTarget target = panel.click_target(x, y);
    out.error = target.area.error;
    if (target.area.rect) {
        out.click_gauge = target.gauge;
        out.click_area = inspected(target.area);
    }
    // With no gauge under the point, the element and gauge coordinates keep their defaults, while
    // the click fields set above stand.
    if (!(out.gauge = target.under)) return out;
    const Gauge& gauge = *out.gauge->gauge;
    Panel::to_gauge(*out.gauge, x, y, out.gauge_x, out.gauge_y);
    if (const ElementHeader* e = element_at(gauge, out.gauge_x, out.gauge_y)) {
        const std::vector<ElementHeader*> order = gauge_elements(gauge);
        // The position in drawing order is the same index inspect_panel gives, so the two results
        // can be matched.
        size_t index = 0;
        while (index < order.size() && order[index] != e) ++index;
        out.element = inspected(gauge, e, index);
    }
    return out;
}

}  // namespace panelhost
