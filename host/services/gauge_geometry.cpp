/*
 * Works out where a gauge's elements lie in its own pixels and which one a point hits, from the
 * state kept per element in gauge.elements. element_place and element_at both branch on the
 * element type: needles go through the needle geometry at the angle of their shown value, the
 * others through shown_image and image_origin. Sharing these helpers keeps a reported box and a
 * hit test on the same picture and origin.
 */
#include "services/gauge_geometry.h"

#include <math.h>

#include "drawing/needle_geometry.h"
#include "drawing/renderer.h"
#include "services/element_tree.h"

namespace panelhost {

namespace {

// The cast holds only for an ELEMENT_NEEDLE element; both callers test the type first.
double needle_angle_of(const ElementHeader* e, const ElementState& state) {
    auto* needle = reinterpret_cast<const NeedleElement*>(e);
    return needle_angle(needle->calibration, needle->calibration_count, e->position, state.shown);
}

}  // namespace

PanelPoint image_origin(const ElementHeader* e) {
    return {e->position.x - e->image_offset.x, e->position.y - e->image_offset.y};
}

const LoadedImage* shown_image(const ElementHeader* e, const ElementState& state) {
    if (state.images.empty()) return nullptr;
    switch (e->element_type) {
    case ELEMENT_STATIC_IMAGE: return state.images[0].get();
    case ELEMENT_ICON: {
        // A NaN would pass the range test below, as both its comparisons are false, and converting
        // it to size_t is undefined.
        if (!isfinite(state.shown)) return nullptr;
        const double index = round(state.shown);  // halves away from zero
        // With 3 images, 2.4 shows image 2 and 2.5 rounds to 3, which shows none; -0.4 rounds to
        // negative zero, which is not below 0, so image 0 shows.
        if (index < 0 || index >= double(state.images.size())) return nullptr;
        return state.images[size_t(index)].get();
    }
    default: return nullptr;
    }
}

ElementPlace element_place(const Gauge& gauge, const ElementHeader* e) {
    ElementPlace place{.hidden = (e->image_flags & IMAGE_HIDDEN) != 0};
    const auto it = gauge.elements.find(e);
    // An element without state keeps an empty box but still reports its hidden flag.
    if (it == gauge.elements.end()) return place;
    const ElementState& state = it->second;
    if (e->element_type == ELEMENT_NEEDLE) {
        place.bounds = needle_box(state.needle, e->image_offset, e->position, needle_angle_of(e, state));
    } else if (const LoadedImage* image = shown_image(e, state)) {
        const PanelPoint at = image_origin(e);
        place.bounds = {at.x, at.y, image->picture.width, image->picture.height};
    }
    return place;
}

const ElementHeader* element_at(const Gauge& gauge, int32_t x, int32_t y) {
    const std::vector<ElementHeader*> order = gauge_elements(gauge);
    for (auto e = order.rbegin(); e != order.rend(); ++e) {
        const auto it = gauge.elements.find(*e);
        if (it == gauge.elements.end() || ((*e)->image_flags & IMAGE_HIDDEN)) continue;
        const ElementState& state = it->second;
        if ((*e)->element_type == ELEMENT_NEEDLE) {
            if (!state.images.empty() &&
                needle_covers(state.needle, (*e)->image_offset, (*e)->position, needle_angle_of(*e, state), x, y))
                return *e;
        } else if (const LoadedImage* image = shown_image(*e, state)) {
            const PanelPoint at = image_origin(*e);
            // With the picture's origin at (10, 20), gauge pixel (13, 25) tests picture pixel (3,
            // 5). A pixel that is not opaque lets the search go on to the elements beneath.
            if (image->picture.opaque(x - at.x, y - at.y)) return *e;
        }
    }
    return nullptr;
}

}  // namespace panelhost
