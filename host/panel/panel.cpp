/*
 * Turns one window of a panel.cfg into loaded and placed gauges, and composes their frames into
 * one picture. open() fixes the window's size, background and gauge places; afterwards each draw()
 * runs the gauges' callbacks and compose() remakes just the spans whose frames changed. placed_
 * and shown_ run in parallel by index, in the order the file lists the gauges. That is also the
 * drawing order, so clicks search it backwards. The gauge pointers in placed_ are borrowed from
 * the host's modules, so close() drops them before it unloads anything.
 */
#include "panel/panel.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "base/wine_path.h"
#include "base/words.h"
#include "drawing/png_output.h"
#include "panel/panel_files.h"
#include "services/element_tree.h"

namespace panelhost {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The same file however it was named: the full path, lower-cased.
std::string file_identity(const std::string& path) {
    // Slashes are unified as well as case, so C:/g/a.gau and c:\g\a.gau give one key.
    // find_and_load() uses it both to spot duplicates and to load a module once.
    std::string id = lower_case(full_path(path));
    std::replace(id.begin(), id.end(), '/', '\\');
    return id;
}

// The size the gauge draws at: its frame's, its background's.
bool own_size(const Gauge& gauge, int& width, int& height) {
    // No background, or one without area, gives false, which lay_out() turns into an error.
    // lay_out() later divides by this width, so zero must not get through.
    const Picture* background = background_of(gauge);
    if (!background) return false;
    width = background->width;
    height = background->height;
    return width > 0 && height > 0;
}

// The values an element tells apart, from records its install checked: a
// needle's calibration values rise, an icon holds 1 to 64 images.
bool span_of(const ElementHeader* e, double& low, double& high) {
    if (e->element_type == ELEMENT_NEEDLE) {
        const auto* needle = reinterpret_cast<const NeedleElement*>(e);
        low = needle->calibration[0].value;
        // Because the values rise, the two ends are the whole span: a table of 0, 40, 100 gives 0
        // to 100. The index needs at least one calibration entry.
        high = needle->calibration[needle->calibration_count - 1].value;
        return true;
    }
    if (e->element_type == ELEMENT_ICON) {
        low = 0;
        // Four images give 0 to 3. A single image gives 0 to 0, which state() treats as no span.
        high = double(reinterpret_cast<const IconElement*>(e)->image_count - 1);
        return true;
    }
    return false;
}

}  // namespace

Panel::Panel(HostOptions options) : host_(options) {}

// The prefix of an error about a placement, such as "panel.cfg:12: gauge00: ".
std::string Panel::at(const GaugePlacement& g) const {
    return config_.path + ":" + std::to_string(g.line) + ": " + g.key + ": ";
}

// The steps depend on each other: the background gives the window size that lay_out() checks
// against, and installing gives each gauge the background that lay_out() sizes it by. window_
// points into config_.windows, so it is good only while config_ is left alone.
Result Panel::open(const PanelOptions& options) {
    if (std::string e = read_panel_config(options.config, config_); !e.empty()) return {e};
    std::string error;
    window_ = config_.window(options.window, error);
    if (!window_) return {error};
    const std::string beside = folder_of(options.config);

    // The background first: a bad bitmap is found before any gauge runs.
    int width = window_->width, height = window_->height;
    Picture bitmap;
    if (!window_->file.empty()) {
        const std::string at_file = config_.path + ":" + std::to_string(window_->file_line) + ": file: ";
        if (std::string e = check_file_name("bitmap", window_->file); !e.empty()) return {at_file + e};
        if (std::string e = load_bitmap_file(join_path(beside, window_->file), bitmap); !e.empty())
            return {at_file + e};
        static_assert(MAX_BACKGROUND_SIDE <= MAX_WINDOW_SIDE, "a background's size is a window's");
        // size_line is 0 when the section has no size_mm, and then the bitmap sets the window's
        // size. Otherwise the bitmap is stretched: 400 x 300 in a window of 800,600 is doubled
        // each way.
        if (!window_->size_line) {
            width = bitmap.width;
            height = bitmap.height;
        }
    }
    const uint8_t* c = window_->color;
    // Without background_color the fill has alpha 0, so the parts that neither bitmap nor gauge
    // covers stay transparent.
    fill(background_, width, height, c[0], c[1], c[2], window_->color_line ? 255 : 0);
    // Alpha is multiplied in before scaling, so that the colour of transparent pixels does not
    // bleed into their neighbours when they are averaged.
    if (bitmap.width) {
        premultiply(bitmap);
        if (!scale_premultiplied(bitmap, width, height, scratch_))
            return {config_.path + ":" + std::to_string(window_->file_line) + ": file: cannot scale the bitmap"};
        draw_over(background_, scratch_, 0, 0);
    }

    std::vector<std::string> folders{beside};
    folders.insert(folders.end(), options.gauge_folders.begin(), options.gauge_folders.end());
    folders.push_back(options.dist_folder);
    if (Result s = find_and_load(folders); !s) return s;

    // Two full passes, not two calls per gauge: A and B run as install A, install B, initialize A,
    // initialize B. No gauge is initialized until all are installed.
    for (Result (PanelHost::*call)(Gauge&) : {&PanelHost::install, &PanelHost::initialize})
        for (const PlacedGauge& p : placed_)
            if (Result s = (host_.*call)(*p.gauge); !s) return {at(p.placement) + s.error};
    if (Result s = lay_out(); !s) return s;
    return compose();
}

// Works in two passes. The first finds every file and rejects duplicates, so a missing module or
// repeated gauge is reported before anything is loaded. The second loads the modules and looks up
// the gauges by name.
Result Panel::find_and_load(const std::vector<std::string>& folders) {
    struct Found {
        std::string path;
        std::string identity;
    };
    std::vector<Found> found;
    for (const GaugePlacement& g : window_->gauges) {
        std::string error;
        const std::string path = find_module(g.module, folders, error);
        if (path.empty()) return {at(g) + error};
        found.push_back({path, file_identity(path)});
        // A module's records are static data of its one image in the
        // process: the same gauge cannot be placed twice.
        for (size_t i = 0; i + 1 < found.size(); ++i) {
            // found has one entry per gauge line so far, so index i is the same line in both
            // lists. Different gauges of one module pass; only the same file with the same gauge
            // name is refused.
            const GaugePlacement& earlier = window_->gauges[i];
            if (found[i].identity == found.back().identity && earlier.gauge == g.gauge)
                return {at(g) + "module " + quoted(g.module) + " is listed twice with gauge " + quoted(g.gauge) +
                        " (first as " + earlier.key + " at line " + std::to_string(earlier.line) +
                        "); the host holds one instance of a module, and a gauge's records are that instance's "
                        "static data, so each gauge can be placed once"};
        }
    }

    std::map<std::string, Module*> loaded;  // by file identity
    placed_.clear();
    shown_.clear();
    composed_ = false;
    for (size_t i = 0; i < found.size(); ++i) {
        const GaugePlacement& g = window_->gauges[i];
        // A reference to the map's slot, which starts null. The first gauge of a file has load()
        // fill it, and later gauges of that file find it set and share the module.
        Module*& module = loaded[found[i].identity];
        if (!module)
            if (Result s = host_.load(found[i].path, &module); !s) return {at(g) + s.error};
        Gauge* gauge = nullptr;
        std::string names;
        // Runs through every gauge even after a match, because the error below lists all the
        // names.
        for (auto& candidate : module->gauges) {
            if (candidate->name == g.gauge) gauge = candidate.get();
            names += (names.empty() ? "" : ", ") + quoted(candidate->name);
        }
        if (!gauge)
            return {at(g) + "module " + quoted(g.module) + " (" + found[i].path + ") has no gauge " + quoted(g.gauge) +
                    "; it has " + names};
        placed_.push_back(PlacedGauge{.placement = g, .module_path = found[i].path, .gauge = gauge});
    }
    return {};
}

Result Panel::lay_out() {
    for (PlacedGauge& p : placed_) {
        const GaugePlacement& g = p.placement;
        if (!own_size(*p.gauge, p.own_width, p.own_height))
            return {at(g) + "gauge " + quoted(p.gauge->name) + " installed no background to size it by"};
        p.rect = {g.x, g.y, p.own_width, p.own_height};
        // A width or height of 0 means the line gave none. A gauge of 200 x 100 given only width
        // 150 gets a height of 150 * 100 / 200 = 75; a very flat one still gets at least 1.
        if (g.width) {
            p.rect.width = g.width;
            // Only the width given: the height keeps the gauge's proportions.
            p.rect.height = g.height ? g.height
                                     : std::max(1, int(lround(double(g.width) * p.own_height / p.own_width)));
        }
        // The parser already limits a height written in the file, so this is for heights taken
        // from the gauge or worked out from its proportions.
        if (p.rect.height > MAX_WINDOW_SIDE)
            return {at(g) + "gauge " + quoted(p.gauge->name) + " would be " + std::to_string(p.rect.height) +
                    " pixels high, more than " + std::to_string(MAX_WINDOW_SIDE)};
        // Positions from the file are never negative, so the right and bottom edges are enough to
        // test. A gauge that only partly overhangs is accepted.
        if (g.x >= background_.width || g.y >= background_.height)
            return {at(g) + "gauge " + quoted(p.gauge->name) + " at " + std::to_string(g.x) + "," +
                    std::to_string(g.y) + " (" + std::to_string(p.rect.width) + " x " +
                    std::to_string(p.rect.height) + ") lies wholly outside the window (" +
                    std::to_string(background_.width) + " x " + std::to_string(background_.height) + ")"};
    }
    return {};
}

Result Panel::compose() {
    // The window changes only where a gauge's frame does: the background and
    // the places are fixed from open() on.
    const int width = background_.width, height = background_.height;
    shown_.resize(placed_.size());
    RowSpans& change = picture_change_;
    change.clear(height);
    // Clips a span to the window's columns: a gauge at x 90, 20 wide, in a window 100 wide adds 90
    // to 100, not 110.
    auto add = [&](int y, int begin, int end) { change.add(y, std::max(begin, 0), std::min(end, width)); };
    for (size_t i = 0; i < placed_.size(); ++i) {
        const PlacedGauge& p = placed_[i];
        Shown& shown = shown_[i];
        const Picture& frame = host_.frame(*p.gauge);
        if (frame.width <= 0) {  // not drawn yet, or no longer
            // The gauge's whole rectangle is marked, so that the background and any gauges beneath
            // it show again. Resetting shown then keeps it out of the drawing below.
            if (!shown.picture.empty())
                for (int y = 0; y < p.rect.height; ++y) add(p.rect.y + y, p.rect.x, p.rect.x + p.rect.width);
            shown = {};
            continue;
        }
        // An unchanged version needs no work. The host's change spans cover one step only, so they
        // are used when the window is exactly one version behind: shown 7 and host 8 uses them,
        // shown 7 and host 9 passes null.
        const uint64_t version = host_.frame_version(*p.gauge);
        if (!shown.picture.empty() && version == shown.frame_version) continue;
        // The host says where a frame may differ from the one plotted before it.
        const RowSpans* may_differ =
            !shown.picture.empty() && version == shown.frame_version + 1 ? &host_.frame_change(*p.gauge) : nullptr;
        if (!shown.picture.update(frame, p.rect.width, p.rect.height, may_differ, made_))
            return {"gauge " + quoted(p.gauge->name) + ": cannot scale its " + std::to_string(frame.width) + " x " +
                    std::to_string(frame.height) + " frame to " + std::to_string(p.rect.width) + " x " +
                    std::to_string(p.rect.height)};
        shown.frame_version = version;
        // made_ is in the scaled gauge's own pixels, so the rectangle's corner is added to get
        // window pixels.
        for (int y = made_.first_row(); y <= made_.last_row(); ++y)
            for (const Span& s : made_.row(y)) add(p.rect.y + y, p.rect.x + s.begin, p.rect.x + s.end);
    }
    // The first compose after open() has no earlier picture to amend, so it starts from the
    // background and marks the whole window as changed.
    if (!composed_) {
        canvas_ = background_;
        picture_.width = width;
        picture_.height = height;
        picture_.rgba.assign(background_.rgba.size(), 0);
        change.fill(width, height);
    }
    if (change.empty()) return {};
    const size_t row_bytes = size_t(width) * 4;
    for (int y = change.first_row(); y <= change.last_row(); ++y)
        for (const Span& s : change.row(y)) {
            // Byte offset at 4 bytes a pixel: row 2, column 3 of a window 100 wide is 2 * 400 + 12
            // = 812.
            const size_t at = y * row_bytes + size_t(s.begin) * 4;
            // The background is put back first, then every gauge crossing this row is drawn again
            // from the bottom up. Drawing over the old canvas instead would blend translucent
            // pixels twice.
            memcpy(canvas_.rgba.data() + at, background_.rgba.data() + at, size_t(s.end - s.begin) * 4);
            for (size_t i = 0; i < placed_.size(); ++i) {
                const PanelRect& r = placed_[i].rect;
                if (!shown_[i].picture.empty() && y >= r.y && y - r.y < r.height)
                    draw_over(canvas_, shown_[i].picture.scaled(), r.x, r.y, {s.begin, y, s.end - s.begin, 1});
            }
        }
    unpremultiply(canvas_, picture_, change);
    composed_ = true;
    ++picture_version_;
    return {};
}

// Stops at the first error, so the gauges after it do not get the callback.
Result Panel::for_placed(Result (PanelHost::*callback)(Gauge&)) {
    for (const PlacedGauge& p : placed_)
        if (Result s = (host_.*callback)(*p.gauge); !s) return s;
    return {};
}

Result Panel::update() { return for_placed(&PanelHost::update); }

Result Panel::draw(const DrawPart& part) {
    // part decides when the body runs and its Result is what counts. With three gauges, parts 0 to
    // 2 are their draws and part 3 is compose().
    auto run = [&](size_t i, const std::function<Result()>& body) { return part ? part(i, body) : body(); };
    for (size_t i = 0; i < placed_.size(); ++i)
        if (Result s = run(i, [&] { return host_.draw(*placed_[i].gauge); }); !s) return s;
    return run(placed_.size(), [&] { return compose(); });
}

Result Panel::generate(uint32_t value) {
    for (const PlacedGauge& p : placed_)
        if (Result s = host_.generate(*p.gauge, value); !s) return s;
    return {};
}

Result Panel::query() { return for_placed(&PanelHost::query); }

// The host gets all the gauges in one call, in the order listed. The rectangles from open() are
// kept, as lay_out() is not run again.
Result Panel::kill_install() {
    std::vector<Gauge*> gauges;
    for (const PlacedGauge& p : placed_) gauges.push_back(p.gauge);
    return host_.kill_install(gauges);
}

Result Panel::kill() {
    Result first;
    // Unlike for_placed(), this goes on after a failure and returns the first error, so one bad
    // gauge does not keep the rest installed.
    for (const PlacedGauge& p : placed_)
        if (p.gauge->installed)
            if (Result s = host_.kill(*p.gauge); !s && first) first = s;
    return first;
}

Result Panel::close() {
    Result first = kill();
    placed_.clear();
    shown_.clear();
    composed_ = false;
    // Unloads from the last module back. An empty list is what ends the loop, so unload() has to
    // remove the module even when it returns an error.
    while (!host_.modules().empty())
        if (Result s = host_.unload(*host_.modules().back()); !s && first) first = s;
    return first;
}

void Panel::to_gauge(const PlacedGauge& p, int x, int y, int& gx, int& gy) {
    auto map = [](int at, int start, int placed, int own) {
        // The pixel's centre, (at - start + 0.5) * own / placed, doubled to stay in whole numbers.
        // At offset 10, a gauge of 100 shown at 50 gives 21 * 100 / 100 = 21. The clamp matters
        // only for points outside the rectangle.
        const long long v = ((2LL * (at - start) + 1) * own) / (2LL * placed);
        return int(std::clamp<long long>(v, 0, own - 1));
    };
    gx = map(x, p.rect.x, p.rect.width, p.own_width);
    gy = map(y, p.rect.y, p.rect.height, p.own_height);
}

PanelClickTarget Panel::click_target(int x, int y) const {
    PanelClickTarget target;
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
        if (!it->rect.contains(x, y)) continue;
        if (!target.under) target.under = &*it;
        to_gauge(*it, x, y, target.gauge_x, target.gauge_y);
        target.area = click_area_at(*it->gauge, target.gauge_x, target.gauge_y);
        // An error ends the search just as a click area does, so the click does not fall through
        // to a gauge below. If neither turns up, gauge stays null, while the coordinates and area
        // are those of the lowest gauge tried.
        if (!target.area.error.empty() || target.area.rect) {
            target.gauge = &*it;
            return target;
        }
    }
    return target;
}

Result Panel::click(int x, int y, PanelClick* result) {
    PanelClick outcome;
    const PanelClickTarget target = click_target(x, y);
    outcome.under = target.under;
    Result s;
    // With no target, s stays a default Result, which is success, and the outcome's coordinates
    // stay 0. The outcome is handed over even when the host's click fails.
    if (target.gauge) {
        outcome.gauge = target.gauge;
        outcome.gauge_x = target.gauge_x;
        outcome.gauge_y = target.gauge_y;
        s = host_.click(*target.gauge->gauge, target.gauge_x, target.gauge_y, &outcome.result);
    }
    if (result) *result = outcome;
    return s;
}

Result Panel::write_png(const std::string& path) const {
    // The width is 0 until the first compose. close() does not reset picture_, so the last picture
    // can still be written afterwards.
    if (picture_.width <= 0) return {"the panel has not been drawn"};
    return {write_png_file(picture_, path)};
}

PanelState Panel::state() const {
    PanelState state;
    // One entry per variable id, however many elements read it; the map also gives the order by
    // id.
    std::map<uint32_t, PanelState::Variable> read;
    for (const PlacedGauge& p : placed_)
        for (const ElementHeader* e : gauge_elements(*p.gauge)) {
            const ModuleVar* v = source_var(e);
            if (!v || !v->var_id) continue;
            double low = 0, high = 0;
            const bool spans = span_of(e, low, high);
            auto [it, first] = read.try_emplace(v->var_id, PanelState::Variable{v->var_id, host_.variable(v->var_id)});
            PanelState::Variable& var = it->second;
            const bool icon = e->element_type == ELEMENT_ICON;
            // True only while every reader so far is an icon: icon, needle, icon gives true,
            // false, false.
            var.states = (first || var.states) && icon;
            if (!spans) continue;
            // A new entry is 0 to 0, which is no span, so the first real one replaces it and later
            // ones widen it. Needles of 50 to 100 and 80 to 200 give 50 to 200, not 0 to 200.
            const bool had_span = var.low < var.high;
            var.low = had_span ? std::min(var.low, low) : low;
            var.high = had_span ? std::max(var.high, high) : high;
        }
    // Runs after the gauges so that a declaration overrides what they gave. It also adds declared
    // variables that no gauge reads.
    for (const auto& [id, d] : declared_) {
        auto [it, first] = read.try_emplace(id, PanelState::Variable{id, host_.variable(id)});
        PanelState::Variable& var = it->second;
        var.low = d.low;
        var.high = d.high;
        var.label = d.label;
        var.declared = true;
        var.states = false;
    }
    for (const auto& [id, var] : read) state.variables.push_back(var);
    for (const auto& [name, v] : host_.named_variables()) {
        int32_t value = 0;
        const bool readable = host_.read_named_int(name, value);
        state.named.push_back({name, readable, value});
    }
    std::map<std::pair<uint32_t, uint32_t>, size_t> counts;
    for (const KeyEvent& k : host_.key_events()) ++counts[{k.event, k.parameter}];
    for (const auto& [key, n] : counts) state.key_events.push_back({key.first, key.second, n});
    // These point into placed_, so a PanelState's gauges are good only until the next open() or
    // close().
    for (const PlacedGauge& p : placed_) state.gauges.push_back(&p);
    return state;
}

}  // namespace panelhost
