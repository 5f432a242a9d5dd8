// Mouse lists: installed and registered per gauge, and hit-tested on a click.
#include "base/words.h"
#include "module/call_thunk.h"
#include "module/memory_check.h"
#include "services/element_tree.h"
#include "services/gauge_geometry.h"
#include "services/panel_host.h"

namespace panelhost {

namespace {

// Keeps the mouse lists a gauge hands over in gauge.mouse_lists and turns a click into a call of
// the module's callback. The records stay in the module's memory, so check_mouse_list runs before
// a list is walked and shows that the walk meets an end record. A list has to be installed before
// it can be registered, and click_area_at looks at registered lists only. PanelHost::click takes
// the area found there and runs its callback through run_callback.
constexpr size_t MAX_MOUSE_RECTS = 256;

// Empty when every record lies in the gauge's module and the walk ends with a
// type-0 record within bounds; else which record and field is wrong.
std::string check_mouse_list(const MouseRect* list, const Gauge& gauge) {
    const TreeRules rules{.image = &gauge.module->image};
    for (size_t i = 0; i < MAX_MOUSE_RECTS; ++i) {
        // Each record is checked before its rect_type is read, so a list without an end record is
        // reported instead of being read past the module's memory.
        if (std::string why = check_pointer(rules, &list[i], sizeof(MouseRect), ModuleImage::READ); !why.empty())
            return i == 0 ? "mouse list " + why
                          : "mouse list record " + std::to_string(i) + " " + why +
                                ": the list has no end record (rect_type 0) before it";
        const uint32_t type = list[i].rect_type;
        if (type == MOUSE_LIST_END) return {};
        if (type > MOUSE_GROUP_END)
            return "mouse list record " + std::to_string(i) + " has unknown type " + std::to_string(type) + " in rect_type" +
                   ": the list has no end record (rect_type 0) before it";
        const void* callback = reinterpret_cast<const void*>(list[i].mouse_callback);
        // A click area may have a null callback; click_area_at passes over it.
        if (type != MOUSE_CLICK_AREA || !callback) continue;
        if (std::string why = check_pointer(rules, callback, 1, ModuleImage::EXECUTE); !why.empty())
            return "mouse list record " + std::to_string(i) + ": mouse_callback does not point at code: " + why;
    }
    // The end record counts towards the limit: with 256 it must sit at index 255 or lower.
    return "mouse list has no end record (rect_type 0) within " + std::to_string(MAX_MOUSE_RECTS) + " records";
}

// "mouse list record 1 (click area 10,5 20x10)": a record as messages name it.
std::string mouse_rect_name(const MouseRect* list, const MouseRect* r) {
    return "mouse list record " + std::to_string(r - list) + " (click area " + std::to_string(r->box_x) + "," +
           std::to_string(r->box_y) + " " + std::to_string(r->box_w) + "x" + std::to_string(r->box_h) + ")";
}

// "gauge "X": mouse list record 1 (click area 10,5 20x10): mouse_callback", for the watchdog.
std::string mouse_callback_name(const void* gauge, const void* list, const void* rect) {
    return gauge_prefix(*static_cast<const Gauge*>(gauge)) +
           mouse_rect_name(static_cast<const MouseRect*>(list), static_cast<const MouseRect*>(rect)) +
           ": mouse_callback";
}

// Size in bytes with the end record included: two click areas and the end give n = 3. The loop has
// no bound of its own, so check_mouse_list must have passed first.
size_t mouse_list_size(const MouseRect* list) {
    size_t n = 1;
    while (list[n - 1].rect_type != MOUSE_LIST_END) ++n;
    return n * sizeof(MouseRect);
}

// Lists are told apart by address alone. The returned pointer goes into the vector, so a later
// push_back may invalidate it.
MouseList* find_list(Gauge& gauge, MouseRect* rects) {
    for (MouseList& l : gauge.mouse_lists)
        if (l.rects == rects) return &l;
    return nullptr;
}

}  // namespace

void PanelHost::mouse_list_install(MouseRect* list, GaugeHeader* header, void* image_area) {
    log_call(Service::mouse_list_install, {word(list), word(header), word(image_area)});
    Gauge* gauge = gauge_of_header(header, Service::mouse_list_install);
    if (!gauge) return;
    if (std::string error = check_mouse_list(list, *gauge); !error.empty())
        return fail(Service::mouse_list_install, error);
    // Mouse lists come after element_list_install, whose records it must not overlap.
    if (std::string other = gauge->records.add(list, mouse_list_size(list), RecordMap::MOUSE_LIST, "the mouse list");
        !other.empty())
        return fail(Service::mouse_list_install, "mouse list " + address_text(list) + " overlaps " + other);
    // Installing a known list again replaces its image area and keeps its registered flag, so no
    // duplicate entry arises. A new list starts unregistered and gets no clicks until
    // mouse_list_register.
    if (MouseList* known = find_list(*gauge, list))
        known->image_area = image_area;
    else
        gauge->mouse_lists.push_back(MouseList{list, image_area, false});
}

void PanelHost::mouse_list_register(MouseRect* list, GaugeHeader* header) {
    log_call(Service::mouse_list_register, {word(list), word(header)});
    Gauge* gauge = gauge_of_header(header, Service::mouse_list_register);
    if (!gauge) return;
    MouseList* known = find_list(*gauge, list);
    if (!known) return fail(Service::mouse_list_register, "the list was never installed");
    known->registered = true;
}

void PanelHost::mouse_list_unregister(MouseRect* list, GaugeHeader* header) {
    log_call(Service::mouse_list_unregister, {word(list), word(header)});
    Gauge* gauge = gauge_of_header(header, Service::mouse_list_unregister);
    if (!gauge) return;
    // An unknown list is passed over silently here, whereas mouse_list_register reports it.
    if (MouseList* known = find_list(*gauge, list)) known->registered = false;
}

// Collects the click areas of every installed list, including unregistered ones and areas without
// a callback, which click_area_at skips. On an error, out still holds the areas of the lists
// before the broken one. The entries point into gauge.mouse_lists, so they last only while that
// vector is unchanged.
std::string click_areas(const Gauge& gauge, std::vector<ClickArea>& out) {
    out.clear();
    for (const MouseList& list : gauge.mouse_lists) {
        // Checked at install, but the records are the module's and may change.
        if (std::string error = check_mouse_list(list.rects, gauge); !error.empty()) return error;
        for (const MouseRect* r = list.rects; r->rect_type != MOUSE_LIST_END; ++r)
            if (r->rect_type == MOUSE_CLICK_AREA) out.push_back({&list, r, size_t(r - list.rects)});
    }
    return {};
}

ClickAreaAt click_area_at(const Gauge& gauge, int32_t x, int32_t y) {
    ClickAreaAt at;
    for (const MouseList& list : gauge.mouse_lists) {
        if (!list.registered) continue;
        if (at.error = check_mouse_list(list.rects, gauge); !at.error.empty()) return at;
        for (const MouseRect* r = list.rects; r->rect_type != MOUSE_LIST_END; ++r) {
            if (r->rect_type != MOUSE_CLICK_AREA || !r->mouse_callback) continue;
            // The right and bottom edges are outside: area 10,5 20x10 holds x 10 to 29 and y 5 to
            // 14, since at x = 30 the difference 20 is no longer below the width. A zero width or
            // height holds no point.
            if (x < r->box_x || y < r->box_y || x - r->box_x >= r->box_w || y - r->box_y >= r->box_h) continue;
            at.list = &list;
            at.rect = r;
            at.record = size_t(r - list.rects);
            // The first match wins, in install order and then record order, so lists after it are
            // not checked for this click.
            return at;
        }
    }
    return at;
}

Result PanelHost::click(Gauge& gauge, int32_t x, int32_t y, ClickResult* result) {
    ClickResult outcome;
    const ClickAreaAt at = click_area_at(gauge, x, y);
    if (!at.error.empty()) return {gauge_prefix(gauge) + at.error};
    Result status;
    if (const MouseRect* r = at.rect) {
        // Copied out before the callback runs, because at.list points into gauge.mouse_lists and a
        // mouse_list_install made by the callback may reallocate that vector.
        const MouseRect* const rects = at.list->rects;
        outcome.hit = true;
        outcome.rect = r;
        status = run_callback(
            &gauge, "mouse_callback \"" + gauge.name + "\" at " + std::to_string(x) + "," + std::to_string(y), [&] {
                const CallSite site{mouse_callback_name, &gauge, rects, r};
                // The callback gets gauge pixels, not an offset into the area: a click at 12,7 in
                // area 10,5 passes 12 and 7.
                const ThunkResult call =
                    call_gauge(reinterpret_cast<const void*>(r->mouse_callback), {uint32_t(x), uint32_t(y)}, site);
                outcome.result = int32_t(call.word);
                if (call.esp_moved) fail(mouse_rect_name(rects, r) + ": mouse_callback " + stack_fault(call, 2));
            });
    }
    // Also written after a miss or a failed callback, but left untouched when click_area_at
    // reports a broken list.
    if (result) *result = outcome;
    return status;
}

}  // namespace panelhost
