// Where an installed gauge's elements and click areas lie in its own pixels,
// as it was last drawn and as a click finds them: what an inspector shows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "drawing/row_spans.h"
#include "services/panel_host.h"

namespace panelhost {

// Where a static image's or an icon's picture has its top-left pixel: its
// position less its image offset.
PanelPoint image_origin(const ElementHeader* e);

// The picture a static image or an icon shows in its state, as a plot draws
// it: an icon's image by its value rounded (halves away from zero), none for
// a value that is not finite or has no image; null for a needle.
const LoadedImage* shown_image(const ElementHeader* e, const ElementState& state);

struct ElementPlace {
    PanelRect bounds;     // the picture it shows, or a needle's turned picture, in gauge pixels; empty: none
    bool hidden = false;  // image_flags bit 30: the plot skips it
};
ElementPlace element_place(const Gauge& gauge, const ElementHeader* e);

// The topmost element drawn with an opaque pixel at gauge pixel (x, y) at the
// last plot, or null.
const ElementHeader* element_at(const Gauge& gauge, int32_t x, int32_t y);

struct ClickArea {
    const MouseList* list = nullptr;
    const MouseRect* rect = nullptr;
    size_t record = 0;  // its index in the list, as messages name it
};
// Every click area of the gauge's installed mouse lists, registered or not,
// in the order a click looks through them: empty, or why a list's records no
// longer hold, naming the record.
std::string click_areas(const Gauge& gauge, std::vector<ClickArea>& out);

// The click area a click at gauge pixel (x, y) goes to: the first of a
// registered list with a mouse callback whose box holds the point. `rect`
// null: none; `error` set: a list no longer holds.
struct ClickAreaAt : ClickArea {
    std::string error;
};
ClickAreaAt click_area_at(const Gauge& gauge, int32_t x, int32_t y);

}  // namespace panelhost
