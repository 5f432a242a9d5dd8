// The element-list services: installing a gauge's bitmaps, feeding its value
// callbacks, and drawing its tree.
#include <math.h>

#include "base/words.h"
#include "drawing/needle_geometry.h"
#include "drawing/png_output.h"
#include "drawing/renderer.h"
#include "module/call_thunk.h"
#include "module/memory_check.h"
#include "services/element_tree.h"
#include "services/gauge_geometry.h"
#include "services/icon_images.h"
#include "services/panel_host.h"

namespace panelhost {

namespace {

// Checks after install: the image and header, without the record map,
// which only an install fills.
TreeRules tree_rules(const Gauge& gauge, ProtectionSnapshot* snapshot = nullptr) {
    return {.image = &gauge.module->image, .header = gauge.header, .snapshot = snapshot};
}

// Writes into the module's own records, so the module must still be loaded. The image pointers are
// set to null before gauge.elements is cleared, because they point into images that the clearing
// frees. The kept frame's layers refer to the same images and are forgotten too.
void forget_images(Gauge& gauge) {
    for (auto& [element, state] : gauge.elements) {
        if (element->element_type == ELEMENT_STATIC_IMAGE)
            const_cast<StaticImageElement*>(reinterpret_cast<const StaticImageElement*>(element))->image = nullptr;
    }
    gauge.elements.clear();
    gauge.kept_frame.forget();
    gauge.installed = false;
}

}  // namespace

// Goes further than a kill or a repeated install, which drop the images but leave the mouse lists
// in place.
void PanelHost::forget_install(Gauge& gauge) {
    forget_images(gauge);
    gauge.mouse_lists.clear();
}

// Works in three stages: check the records, load the images into a local map, then hand that map
// to the gauge. A failure in either of the first two returns with the gauge not installed, even if
// it was installed before the call.
void PanelHost::element_list_install(ElementHeader* root, uint32_t resource_handle) {
    log_call(Service::element_list_install, {word(root), resource_handle});
    Gauge* gauge = gauge_of_root(root, Service::element_list_install);
    if (!gauge) return;
    if (gauge->installed) forget_images(*gauge);
    // Every record the tree reaches is checked before any is written or any
    // callback named in it can run.
    RecordMap& map = gauge->records;
    map.clear();
    Module& owner = *gauge->module;
    // The module's fixed records go into the map first, so that an element or list pointing into
    // one of them is refused with that record's name.
    map.add(owner.linkage, sizeof(Linkage), RecordMap::LINKAGE, "the Linkage record");
    map.add(owner.import_table, sizeof(ImportTable), RecordMap::IMPORT_TABLE, "the ImportTable record");
    for (auto& g : owner.gauges)
        map.add(g->header, sizeof(GaugeHeader), RecordMap::GAUGE_HEADER, "the GaugeHeader of \"" + g->name + "\"");
    // Only the root list's first entry is read (at load); it holds the root.
    if (std::string other = map.add(gauge->header->element_list, sizeof(ElementHeader*), RecordMap::ELEMENT_LIST,
                                    "the root list of \"" + gauge->name + "\"");
        !other.empty())
        return fail("GaugeHeader.element_list " + address_text(gauge->header->element_list) + " points into " + other +
                    ", not an element list");
    ProtectionSnapshot snapshot;
    const TreeRules rules{.image = &owner.image, .header = gauge->header, .map = &map, .snapshot = &snapshot};
    std::vector<ElementHeader*> order;
    // The walk comes first: it fills `order` and proves each element's type and full size, which
    // check_element_records needs before it can cast to the needle and icon records.
    if (std::string error = walk_element_tree(root, order, rules); !error.empty()) return fail(error);
    if (std::string error = check_element_records(order, rules); !error.empty()) return fail(error);

    void* module = reinterpret_cast<void*>(uintptr_t(resource_handle));
    std::set<uint32_t> taken = named_bitmaps(module, order);
    const std::vector<uint32_t> bitmaps = bitmap_resource_ids(module);
    // Kept apart from the gauge until each bitmap has loaded, so a missing one halfway through
    // leaves no partly filled gauge->elements.
    std::map<const ElementHeader*, ElementState> states;
    for (ElementHeader* e : order) {
        ElementState& state = states[e];
        std::string error;
        auto image = load_bitmap_resource(module, e->resource_id, error);
        if (!image) return fail(error);
        // The element's own bitmap is always images[0]; the needle picture, the background and the
        // static images all rely on that index. Further icon images are added after it.
        state.images.push_back(std::move(image));
        if (e->element_type == ELEMENT_NEEDLE) make_needle_picture(state.images[0]->picture, state.needle);
        if (e->element_type != ELEMENT_ICON) continue;
        const auto* icon = reinterpret_cast<IconElement*>(e);
        const MissingImages missing = find_icon_images(module, *icon, bitmaps, taken, state.images);
        // An icon with a value may come to show an image it lacks, and then
        // shows nothing; one without can only show its first.
        if (missing.count && (icon->value_callback || icon->source_var.var_id))
            warn(*gauge, element_name(e) + ": image_count is " + std::to_string(icon->image_count) +
                             ", but the module has " + missing.words + ": a value that chooses " +
                             (missing.count > 1 ? "one" : "it") + " shows nothing");
    }
    // The header's size word is the background's width plus one; the host
    // draws by the bitmap, but a panel that sizes the gauge by the word
    // would place it otherwise.
    const int width = states[root].images[0]->picture.width;
    // A background 200 pixels wide calls for a size of 201. A mismatch only warns, and the install
    // goes on.
    if (gauge->header->size != uint32_t(width) + 1)
        warn(*gauge, "GaugeHeader.size is " + std::to_string(gauge->header->size) + ", not " +
                         std::to_string(width + 1) + " (the background bitmap " + std::to_string(root->resource_id) +
                         " is " + std::to_string(width) + " pixels wide; size is its width plus one)");
    gauge->elements = std::move(states);
    gauge->installed = true;
    // Done after the move, when the images have their lasting owner. The pointers written into the
    // module's records hold until forget_images sets them to null.
    if (options_.fill_images) {
        for (ElementHeader* e : order) {
            if (e->element_type == ELEMENT_STATIC_IMAGE)
                reinterpret_cast<StaticImageElement*>(e)->image = &gauge->elements[e].images[0]->record;
        }
    }
}

// Logs the call and looks up the root, but does nothing with the gauge found.
// element_list_initialize and element_list_generate work the same way, and the value passed to
// generate is only logged.
void PanelHost::element_list_query(ElementHeader* root) {
    log_call(Service::element_list_query, {word(root)});
    gauge_of_root(root, Service::element_list_query);
}

void PanelHost::element_list_initialize(ElementHeader* root) {
    log_call(Service::element_list_initialize, {word(root)});
    gauge_of_root(root, Service::element_list_initialize);
}

void PanelHost::element_list_generate(ElementHeader* root, uint32_t value) {
    log_call(Service::element_list_generate, {word(root), value});
    gauge_of_root(root, Service::element_list_generate);
}

void PanelHost::element_list_kill(ElementHeader* root) {
    log_call(Service::element_list_kill, {word(root)});
    Gauge* gauge = gauge_of_root(root, Service::element_list_kill);
    // Leaves gauge->installed false, so a plot after this fails until the list is installed again.
    if (gauge) forget_images(*gauge);
}

// "gauge "X": needle 8192: value_callback", for the watchdog.
static std::string value_callback_name(const void* gauge, const void* element, const void*) {
    // The untyped pointers are those evaluate puts into its CallSite, the gauge first and then the
    // element; the casts must match that order.
    return gauge_prefix(*static_cast<const Gauge*>(gauge)) + element_name(static_cast<const ElementHeader*>(element)) +
           ": value_callback";
}

// Every needle and icon: variable into its ModuleVar, value callback, result kept.
void PanelHost::evaluate(Gauge& gauge) {
    // The records are the module's and may have changed since install.
    ProtectionSnapshot snapshot;
    const TreeRules rules = tree_rules(gauge, &snapshot);
    // A vector of its own, apart from plot_walk: element_list_plot calls evaluate while it is
    // looping over plot_walk, and refilling that one would break its loop.
    std::vector<ElementHeader*>& order = gauge.update_walk;
    if (std::string error = walk_element_tree(gauge.root, order, rules); !error.empty()) return fail(error);
    if (std::string error = check_element_records(order, rules); !error.empty()) return fail(error);
    for (ElementHeader* e : order) {
        ModuleVar* var = source_var(e);
        // Static images have no variable, so they are skipped and never marked evaluated.
        if (!var) continue;
        // With var_id 0 the value already in the module's record is left as it is, and the
        // callback sees that.
        if (var->var_id != 0) var->value = variable(var->var_id);
        value_callback_fn callback = value_callback(e);
        // What is shown when there is no callback: a needle at 75 shows 75, while an icon gets 0
        // whatever its variable holds.
        double shown = e->element_type == ELEMENT_NEEDLE ? var->value : 0.0;
        if (callback) {
            const CallSite site{value_callback_name, &gauge, e};
            const ThunkResult r = call_gauge(reinterpret_cast<const void*>(callback), {word(var)}, site, true);
            // Stops at the first bad callback. Elements earlier in the order already have their
            // new values, and the rest keep their old ones.
            if (r.esp_moved) return fail(element_name(e) + ": value_callback " + stack_fault(r, 1));
            shown = r.value;
        }
        // For an element that was never installed this creates an entry without images, which is
        // why element_list_plot and background_of also test for an empty `images`.
        ElementState& state = gauge.elements[e];
        state.shown = shown;
        state.evaluated = true;
    }
}

void PanelHost::element_list_update(ElementHeader* root) {
    log_call(Service::element_list_update, {word(root)});
    if (Gauge* gauge = gauge_of_root(root, Service::element_list_update)) evaluate(*gauge);
}

void PanelHost::element_list_plot(ElementHeader* root) {
    log_call(Service::element_list_plot, {word(root)});
    Gauge* gauge = gauge_of_root(root, Service::element_list_plot);
    if (!gauge) return;
    if (!gauge->installed) return fail(Service::element_list_plot, "the element list is not installed");
    ProtectionSnapshot snapshot;
    const TreeRules rules = tree_rules(*gauge, &snapshot);
    std::vector<ElementHeader*>& order = gauge->plot_walk;
    if (std::string error = walk_element_tree(root, order, rules); !error.empty()) return fail(error);
    if (std::string error = check_element_records(order, rules); !error.empty()) return fail(error);
    for (ElementHeader* e : order) {
        auto it = gauge->elements.find(e);
        if (it == gauge->elements.end() || it->second.images.empty())
            return fail(Service::element_list_plot, "element " + std::to_string(e->resource_id) + " was not installed");
        // An element has no value yet if no update came between install and plot. One call to
        // evaluate goes through the whole tree, so the first such element is enough to ask for it.
        if (e->element_type != ELEMENT_STATIC_IMAGE && !it->second.evaluated) {
            evaluate(*gauge);
            break;
        }
    }

    // The leading static images come from the kept frame; the rest draw over them.
    const Picture& background = *background_of(*gauge);
    size_t later = 0;
    std::vector<KeptFrame::Layer>& layers = gauge->kept_frame.layers();
    // Stops at the first needle or icon. For static, static, needle, static, `later` ends at 2:
    // two layers go to the kept frame, and the last static image is drawn in the loop below so
    // that it covers the needle. Hidden images are still listed, with their flag set.
    for (; later < order.size() && order[later]->element_type == ELEMENT_STATIC_IMAGE; ++later) {
        const ElementHeader* e = order[later];
        layers.push_back({gauge->elements[e].images[0].get(), image_origin(e),
                          (e->image_flags & IMAGE_HIDDEN) != 0});
    }
    Picture& frame = gauge->frame;
    TouchedRows& touched = gauge->kept_frame.start(frame, background.width, background.height);

    // Draws in tree order, each parent before its children, so later elements cover earlier ones.
    for (size_t i = later; i < order.size(); ++i) {
        ElementHeader* e = order[i];
        if (e->image_flags & IMAGE_HIDDEN) continue;
        const ElementState& state = gauge->elements[e];
        if (e->element_type == ELEMENT_NEEDLE) {
            auto* needle = reinterpret_cast<NeedleElement*>(e);
            const double angle =
                needle_angle(needle->calibration, needle->calibration_count, e->position, state.shown);
            draw_needle(frame, state.needle, e->image_offset, e->position, angle, &touched);
        } else if (const LoadedImage* image = shown_image(e, state)) {
            draw_image(frame, *image, image_origin(e), &touched);
        }
    }
    // Comes after the last draw, as each draw adds to `touched`. The early returns above leave
    // frame_change and frame_version as they were.
    gauge->kept_frame.changes(gauge->frame_change);
    ++gauge->frame_version;
}

// Null when the root has no entry or no image, as before an install or after a kill, so callers
// must test the result unless they know the gauge is installed.
const Picture* background_of(const Gauge& gauge) {
    auto it = gauge.elements.find(gauge.root);
    if (it == gauge.elements.end() || it->second.images.empty() || !it->second.images[0]) return nullptr;
    return &it->second.images[0]->picture;
}

std::vector<ElementHeader*> gauge_elements(const Gauge& gauge) {
    std::vector<ElementHeader*> order;
    // A failed walk leaves the elements it had reached in `order`; they are dropped so that
    // callers get the whole tree or nothing.
    if (!walk_element_tree(gauge.root, order, tree_rules(gauge)).empty()) order.clear();
    return order;
}

// Resource ids need not be unique among elements: the first match in tree order wins. Null if none
// matches or the tree fails its checks.
ElementHeader* find_element(const Gauge& gauge, uint32_t resource_id) {
    for (ElementHeader* e : gauge_elements(gauge))
        if (e->resource_id == resource_id) return e;
    return nullptr;
}

Result PanelHost::write_png(const Gauge& gauge, const std::string& path) const {
    // The frame takes its size from the background when plotted, so without a width or height
    // there is nothing to write.
    if (gauge.frame.width <= 0 || gauge.frame.height <= 0) return {"gauge \"" + gauge.name + "\" has not been drawn"};
    return {write_png_file(gauge.frame, path)};
}

}  // namespace panelhost
