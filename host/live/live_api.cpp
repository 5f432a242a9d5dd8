/*
 * Turns POST bodies into step values, and the state of the loop, panel and sounds into JSON
 * replies. A body goes through read_object, where FlatObject takes the parser's events and refuses
 * what is not a flat object; read_step_body then checks the fields against the step's form and
 * stores them by their C++ types. The readers return an empty string for success, else the reason
 * to show the client. The writers put a json value together from the small helpers and end in
 * dump, so that odd bytes in a name do not fail a reply. Nothing is kept here between calls.
 */
#include "live/live_api.h"

#include <math.h>

#include <map>
#include <span>
#include <type_traits>

#include <nlohmann/json.hpp>


namespace panelhost::live_api {

namespace {

using json = nlohmann::json;

// Adds the quotes and escapes nothing: the result is text for a message, and dump escapes it when
// the message becomes JSON.
std::string in_quotes(std::string_view s) {
    std::string out = "\"";
    out.append(s);
    return out += '"';
}

// One object of plain values, each key once; anything else stops the parse
// with the reason.
class FlatObject : public nlohmann::json_sax<json> {
public:
    // Holds what was read up to the point where the parse stopped, so it counts only when
    // sax_parse returned true.
    std::map<std::string, json> fields;
    std::string error;

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(v); }
    // The base class demands it, though JSON text has no binary values to report.
    bool binary(binary_t&) override { return refuse("binary values are not JSON"); }
    // The first object is the body itself and takes the depth from 0 to 1. One that starts at
    // depth 1 is a field's value and is refused, so {"x": {"a": 1}} stops at the inner brace.
    bool start_object(std::size_t) override { return depth_++ == 0 ? true : nested("an object"); }
    bool key(string_t& k) override {
        // The parser gives a key before its value, and value() has stored the earlier ones by
        // then, so a second "x" is found here before it can replace the first.
        if (fields.count(k)) return refuse(in_quotes(k) + " is given twice");
        key_ = k;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override { return depth_ == 0 ? not_object() : nested("an array"); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the tag.
        std::string_view what = e.what();
        if (size_t at = what.find("] "); at != std::string_view::npos) what.remove_prefix(at + 2);
        return refuse("the body is not JSON: " + std::string(what));
    }

private:
    // Depth 0 means the body is a bare value such as 5. A null is stored like the others; the type
    // checks in read_step_body refuse it later, as it is neither a number nor a string.
    bool value(json v) {
        if (depth_ == 0) return not_object();
        fields[key_] = std::move(v);
        return true;
    }
    bool nested(const char* what) { return refuse(in_quotes(key_) + " is " + what + "; the fields are plain values"); }
    bool not_object() { return refuse("the body must be a JSON object"); }
    // The false it returns is what stops the parser, so callers pass it straight on. The first
    // reason stands.
    bool refuse(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    // 0 outside the body's object, 1 inside it.
    int depth_ = 0;
    std::string key_;
};

// The object in `body` with exactly the fields of `form`, those not
// optional all there; `shape` shows it.
std::string read_object(std::string_view body, std::span<const Field> form, const std::string& shape,
                        std::map<std::string, json>& fields) {
    // Ends each refusal below, so the client sees what the path takes beside what was wrong.
    const std::string want = "; want " + shape;
    if (body.empty()) return "the body is empty" + want;
    FlatObject object;
    // The last argument makes the parse strict: text after the object's closing brace is an error,
    // not ignored.
    if (!json::sax_parse(body.data(), body.data() + body.size(), &object, json::input_format_t::json, true))
        return (object.error.empty() ? "the body is not JSON" : object.error) + want;
    // Unknown fields are looked for before missing ones, so a misspelt name is reported as itself
    // and not as the absence of the right one. The map is sorted, so of several the first by name
    // is reported, not the first in the body.
    for (const auto& [name, v] : object.fields) {
        bool known = false;
        for (const Field& f : form) known |= name == f.name;
        if (!known) return "unknown field " + in_quotes(name) + want;
    }
    for (const Field& f : form)
        if (!f.optional && !object.fields.count(f.name)) return "missing field " + in_quotes(f.name) + want;
    // Filled on success alone; a refused body leaves the caller's map as it was.
    fields = std::move(object.fields);
    return {};
}

// {"x": X, "y": Y}, {"name": "NAME", "value": VALUE}
std::string shape_of(std::span<const Field> form) {
    // Fits what read_nothing takes, an empty body or an empty object.
    if (form.empty()) return "no body, or {}";
    std::string shape = "{";
    for (const Field& f : form) {
        if (shape.size() > 1) shape += ", ";
        // Text fields show their placeholder in quotes and numbers show it bare, as the client has
        // to write them.
        const bool text = f.form == FieldForm::Name || f.form == FieldForm::Path;
        shape += in_quotes(f.name) + ": " + (text ? in_quotes(f.shown) : std::string(f.shown));
    }
    return shape + "}";
}

// Returns the reason, or an empty string when `out` holds a value in range. `out` may have been
// written even when the value is refused. A number with a fraction or exponent, such as 3.0 or
// 3e0, is parsed as floating point and refused, as is one too large for 64 bits.
std::string whole(const json& v, const char* name, long long min, long long max, long long& out) {
    const std::string why = in_quotes(name) + " must be a whole number from " + std::to_string(min) + " to " +
                            std::to_string(max);
    // Asked first, because is_number_integer is true for unsigned values too. The bound is checked
    // before the cast: 18446744073709551615 would otherwise become -1 and could pass as in range.
    // Negative numbers take the next branch. This needs a `max` that is not negative.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > uint64_t(max)) return why;
        out = (long long)u;
    } else if (v.is_number_integer()) {
        out = v.get<int64_t>();
    } else {
        return why;
    }
    return out < min || out > max ? why : std::string();
}

// Gauge and variable names are the modules' bytes, and a refused body is
// quoted back: not always UTF-8, so bad bytes are replaced, not refused.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// JSON has no infinity or NaN, and the library would write null; the zero keeps these fields
// numbers.
double finite_or_zero(double v) { return isfinite(v) ? v : 0.0; }

// What the page shows over a click area for the host's cursor numbers; null
// for one it does not know.
constexpr struct {
    int32_t number;
    const char* css;
} CURSORS[] = {
    {CLICK_AREA_CURSOR, "pointer"},
};

json css_cursor(int32_t number) {
    for (const auto& c : CURSORS)
        if (c.number == number) return c.css;
    return nullptr;
}

// An empty rectangle becomes null, so a client can tell no bounds from bounds at 0,0.
json rect_json(const PanelRect& r) {
    if (r.empty()) return nullptr;
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

// A rectangle of the gauge's own pixels in the window's, as it is scaled.
json in_window(const PlacedGauge& g, const PanelRect& r) {
    if (r.empty()) return nullptr;
    // A gauge 200 pixels wide shown 100 wide has sx 0.5, so its x of 40 lies 20 to the right of
    // the gauge's left edge in the window. The results stay fractions and are not rounded.
    const double sx = double(g.rect.width) / g.own_width, sy = double(g.rect.height) / g.own_height;
    return {{"x", g.rect.x + r.x * sx}, {"y", g.rect.y + r.y * sy}, {"width", r.width * sx}, {"height", r.height * sy}};
}

// A value that is absent or not finite becomes null rather than 0, which could be taken for a
// reading. The bounds are given twice, in the gauge's own pixels and in the window's.
json element_json(const PlacedGauge& g, const InspectedElement& e) {
    return {{"index", e.index},
            {"kind", e.kind},
            {"bitmap", e.bitmap},
            {"variable", e.variable ? json(*e.variable) : json(nullptr)},
            {"value", e.value && isfinite(*e.value) ? json(*e.value) : json(nullptr)},
            {"hidden", e.hidden},
            {"bounds", rect_json(e.bounds)},
            {"window_bounds", in_window(g, e.bounds)}};
}

json click_area_json(const PlacedGauge& g, const InspectedClickArea& a) {
    return {{"record", a.record},
            {"box", rect_json(a.box)},
            {"window_box", in_window(g, a.box)},
            {"cursor", a.cursor},
            {"css_cursor", css_cursor(a.cursor)},
            {"help_id", a.help_id},
            {"mouse_flags", a.mouse_flags},
            {"registered", a.registered},
            {"callback", a.callback}};
}

json gauge_json(const PlacedGauge* g) {
    return {{"key", g->placement.key},
            {"module", g->placement.module},
            {"name", g->gauge->name},
            {"x", g->rect.x},
            {"y", g->rect.y},
            {"width", g->rect.width},
            {"height", g->rect.height},
            {"own_width", g->own_width},
            {"own_height", g->own_height}};
}

json calls_of(const GaugeCalls& made, bool click) {
    // Null says that no step or click has been kept for this gauge; one that was kept but called
    // nothing gives an empty "calls" array.
    if (!made.made) return nullptr;
    json calls = json::array();
    for (const ServiceCall& c : made.calls) {
        json call = {{"service", c.service}, {"args", c.args}};
        if (!c.name.empty()) call["name"] = c.name;
        calls.push_back(std::move(call));
    }
    json out = {{"update", made.update}, {"calls", std::move(calls)}};
    // Only a click has a point, in the gauge's own pixels.
    if (click) {
        out["x"] = made.x;
        out["y"] = made.y;
    }
    return out;
}

// The recording: its file, its snapshots and steps, and why it takes no
// more actions, once it is full.
json recording_json(const Recorder& recorder, uint64_t updates) {
    // An empty text means there is still room, and is written as null.
    const std::string full = recorder.full(updates);
    return {{"file", recorder.path()},
            {"snapshots", recorder.snapshots()},
            {"steps", recorder.steps()},
            {"full", full.empty() ? json(nullptr) : json(full)}};
}

}  // namespace

std::string read_step_body(const StepKind& kind, std::string_view body, StepValue& value) {
    // The form gives the body's fields and their ranges, the text of the wanted shape and the
    // empty value to fill, so a new step kind needs no code here as long as its members are whole
    // numbers, doubles or strings.
    const ValueForm& form = kind.panel_form();
    std::map<std::string, json> fields;
    if (std::string e = read_object(body, form.fields, shape_of(form.fields), fields); !e.empty()) return e;
    value = form.make();
    std::string why;
    // The lambda is compiled once for each member type, and the type picks the branch that reads
    // it. After a refusal `value` may be partly filled, so callers must go by the returned reason.
    for_each_field(form, value, [&](const Field& f, auto& member) {
        using Member = std::remove_reference_t<decltype(member)>;
        const auto given = fields.find(f.name);
        // The walk goes on over the remaining fields after a refusal; this keeps the first reason
        // from being overwritten.
        if (!why.empty()) return;
        if (given == fields.end()) {
            // Only an optional field can be missing here, as read_object has refused the rest. A
            // whole number then takes the row's own default; other types keep what make() gave
            // them.
            if constexpr (std::is_same_v<Member, int64_t>) member = f.absent;
            return;
        }
        const json& v = given->second;
        if constexpr (std::is_same_v<Member, int64_t>) {
            long long n = 0;
            why = whole(v, f.name, f.range.min, f.range.max, n);
            member = n;
        } else if constexpr (std::is_same_v<Member, double>) {
            // Only a Fraction is held to the row's range; another double may be any number the
            // parser accepts. The range's ends are whole numbers and both are allowed.
            const bool fraction = f.form == FieldForm::Fraction;
            if (!v.is_number() || (fraction && !(v.get<double>() >= double(f.range.min) &&
                                                   v.get<double>() <= double(f.range.max))))
                why = in_quotes(f.name) + " must be a number" +
                      (fraction ? " from " + std::to_string(f.range.min) + " to " + std::to_string(f.range.max) : "");
            else
                member = v.get<double>();
        } else {
            if (!v.is_string())
                why = in_quotes(f.name) + " must be a string";
            else
                member = v.get<std::string>();
        }
    });
    return why;
}

std::string read_nothing(std::string_view body) {
    // Let through here because read_object refuses an empty body. With no fields in the form, {}
    // passes and {"a": 1} is refused as an unknown field.
    if (body.empty()) return {};
    std::map<std::string, json> f;
    return read_object(body, {}, shape_of({}), f);
}

std::string error_json(std::string_view reason) { return dump(json{{"error", reason}}); }

std::string stopped_json(std::string_view why) {
    // The reason is given twice: inside the sentence for a reader, and alone under "stopped", so a
    // client can tell a stopped panel from other errors without parsing text.
    return dump(json{{"error", "the panel has stopped: " + std::string(why)}, {"stopped", why}});
}

// The loop is not const because loop.state() first moves the host's logged key events into the
// loop's counts, which also empties that log. It must therefore run on the loop's thread, between
// steps.
std::string state_json(LiveLoop& loop, const Recorder* recorder) {
    const PanelState state = loop.state();
    const Panel& panel = loop.panel();
    const Picture& picture = panel.picture();
    json variables = json::array(), named = json::array(), keys = json::array(), gauges = json::array();
    for (const PanelState::Variable& v : state.variables) {
        json var = {{"id", v.id}, {"value", v.value}};
        // The range is written only when it spans something; equal ends, such as 0 and 0, leave
        // both fields out.
        if (v.low < v.high) {
            var["low"] = v.low;
            var["high"] = v.high;
        }
        if (v.declared) var["label"] = v.label;
        if (v.states) var["states"] = true;
        variables.push_back(std::move(var));
    }
    for (const PanelState::Named& n : state.named) {
        json var = {{"name", n.name}, {"readable", n.readable}};
        // A variable that cannot be read still appears, with "readable" false and no value, so
        // that it is not mistaken for one that reads 0.
        if (n.readable) var["value"] = n.value;
        named.push_back(std::move(var));
    }
    for (const KeyEventCount& k : state.key_events)
        keys.push_back({{"event", k.event}, {"parameter", k.parameter}, {"count", k.count}});
    for (const PlacedGauge* g : state.gauges) gauges.push_back(gauge_json(g));
    // Before the first picture the number is 0, which frame_reply also takes as a client holding
    // no frame.
    const auto frame = loop.frame();
    return dump(json{{"window",
                      {{"number", panel.window().number},
                       {"title", panel.window().title},
                       {"width", picture.width},
                       {"height", picture.height}}},
                     {"rate", loop.rate()},
                     {"updates", loop.updates()},
                     {"paused", loop.paused()},
                     {"frame", frame ? frame->number : 0},
                     {"variables", std::move(variables)},
                     {"named", std::move(named)},
                     {"key_events", std::move(keys)},
                     {"gauges", std::move(gauges)},
                     {"recording", recorder ? recording_json(*recorder, loop.updates()) : json(nullptr)}});
}

std::string value_json(const StepKind& kind, const StepValue& value) {
    // Starts as an object, so a step without fields gives {} and not null.
    json reply = json::object();
    // for_each_field hands out members that can be written to, so it walks a copy and the caller's
    // value stays as it is.
    StepValue v = value;
    for_each_field(kind.panel_form(), v, [&](const Field& f, auto& member) { reply[f.name] = member; });
    return dump(reply);
}

std::string click_json(const Click& at, const PanelClick& click, uint64_t frame, bool changed) {
    // There are three outcomes: a click area was hit, and "gauge" gets its key with the point and
    // result; only a gauge lies there, and "under" names it while "gauge" stays null; or neither,
    // and "gauge" is null alone.
    json reply = {{"x", at.x}, {"y", at.y}, {"frame", frame}, {"changed", changed}, {"gauge", nullptr}};
    if (click.gauge) {
        reply["gauge"] = click.gauge->placement.key;
        reply["gauge_x"] = click.gauge_x;
        reply["gauge_y"] = click.gauge_y;
        reply["result"] = click.result.result;
    } else if (click.under) {
        reply["under"] = click.under->placement.key;  // a gauge there, but no click area at the point
    }
    return dump(reply);
}

std::string snapshot_json(int number, const std::string& picture) {
    return dump(json{{"snapshot", number}, {"picture", picture}});
}

// The loop keeps sums in seconds, and this makes means in microseconds: 0.5 s over 250 steps is
// 2000. "draws" can exceed "steps", because clicks and redraws draw too, but their time is not in
// the per-step figures. "step" spans the whole step and so includes the update, draws, compose and
// publish beside it.
std::string timings_json(const LiveLoop& loop) {
    const LiveTimings& t = loop.timings();
    // Before the first step the sums are divided by 1, not by 0.
    const double n = t.steps ? double(t.steps) : 1.0;
    auto us = [&](double seconds) { return finite_or_zero(seconds / n * 1e6); };
    json draws = json::array();
    const auto& gauges = loop.panel().gauges();
    // The times are matched to the gauges by index. step() sizes their list, so before the first
    // step it can be shorter than the panel's, and the second bound stops at whichever ends first.
    for (size_t i = 0; i < t.gauge_draw_s.size() && i < gauges.size(); ++i)
        draws.push_back({{"key", gauges[i].placement.key}, {"name", gauges[i].gauge->name}, {"us", us(t.gauge_draw_s[i])}});
    const LiveTimings::Clicks& c = t.clicks;
    auto per_click = [&](double seconds) { return finite_or_zero(seconds / (c.count ? double(c.count) : 1.0) * 1e6); };
    return dump(json{{"rate", loop.rate()},
                     {"steps", t.steps},
                     {"draws", t.draws},
                     {"clicks", c.count},
                     {"per_step_us",
                      {{"update", us(t.update_s)},
                       {"gauge_draws", std::move(draws)},
                       {"compose", us(t.compose_s)},
                       {"publish", us(t.publish_s)},
                       {"step", us(t.step_s)}}},
                     {"per_click_us",
                      {{"waited", per_click(c.waited_s)},
                       {"clicked", per_click(c.clicked_s)},
                       {"drawn", per_click(c.drawn_s)},
                       {"framed", per_click(c.framed_s)}}}});
}

std::string elements_json(const Panel& panel) {
    json gauges = json::array();
    for (const InspectedGauge& g : inspect_panel(panel)) {
        json gauge = gauge_json(g.placed), elements = json::array(), areas = json::array();
        for (const InspectedElement& e : g.elements) elements.push_back(element_json(*g.placed, e));
        for (const InspectedClickArea& a : g.click_areas) areas.push_back(click_area_json(*g.placed, a));
        gauge["elements"] = std::move(elements);
        gauge["click_areas"] = std::move(areas);
        // Stands beside the lists, so what could be read of the gauge is still shown.
        if (!g.error.empty()) gauge["error"] = g.error;
        gauges.push_back(std::move(gauge));
    }
    return dump(json{{"gauges", std::move(gauges)}});
}

std::string point_json(const Panel& panel, const Click& at) {
    const InspectedPoint p = inspect_point(panel, int(at.x), int(at.y));
    // The three parts start as null, so a client finds the same keys whether or not something lies
    // at the point.
    json reply = {{"x", at.x}, {"y", at.y}, {"gauge", nullptr}, {"element", nullptr}, {"click_area", nullptr}};
    if (p.gauge) {
        reply["gauge"] = p.gauge->placement.key;
        reply["name"] = p.gauge->gauge->name;
        reply["gauge_x"] = p.gauge_x;
        reply["gauge_y"] = p.gauge_y;
        if (p.element) reply["element"] = element_json(*p.gauge, *p.element);
    }
    if (p.click_area) {
        // The click area comes with its own gauge, which need not be the one that holds the
        // element, so its window box is scaled by click_gauge and its key is written inside it.
        json area = click_area_json(*p.click_gauge, *p.click_area);
        area["gauge"] = p.click_gauge->placement.key;
        reply["click_area"] = std::move(area);
    }
    if (!p.error.empty()) reply["error"] = p.error;
    return dump(reply);
}

std::string calls_json(const LiveLoop& loop) {
    json gauges = json::array();
    const auto& placed = loop.panel().gauges();
    const auto& watched = loop.watched_calls();
    for (size_t i = 0; i < placed.size(); ++i) {
        json g = {{"key", placed[i].placement.key}, {"name", placed[i].gauge->name}, {"step", nullptr},
                  {"click", nullptr}};
        // The watch list has an entry for each gauge once watch_calls has started a watch. Without
        // one, both fields stay null.
        if (i < watched.size()) {
            g["step"] = calls_of(watched[i].step, false);
            g["click"] = calls_of(watched[i].click, true);
        }
        gauges.push_back(std::move(g));
    }
    return dump(json{{"updates", loop.updates()}, {"gauges", std::move(gauges)}});
}

std::string pause_json(const LiveLoop& loop) {
    return dump(json{{"paused", loop.paused()}, {"updates", loop.updates()}});
}

// Relies on the serials counting the log's entries from 1 without gaps: the log's size is then the
// latest serial, and the play after serial N sits at index N. With 200 plays logged, asking after
// 100 gives 101 to 164, if none is skipped, and "next" is 164 for the following request.
std::string sound_json(const SoundCapture& sound, std::optional<uint64_t> after) {
    const std::vector<SoundPlay>& log = sound.play_log();
    json reply{{"next", log.size()}};
    // Without a serial the client only learns where the log stands, to start listening from now
    // on.
    if (!after) return dump(reply);
    json plays = json::array();
    // The clamp is made in 64 bits before the cast to size_t, so a serial beyond the log gives no
    // plays and a "next" brought back to the log's size. The limit counts plays written, not
    // entries looked at.
    for (size_t i = size_t(std::min<uint64_t>(*after, log.size())); i < log.size() && plays.size() < SOUND_PLAYS_AT_ONCE;
         ++i) {
        const SoundPlay& p = log[i];
        const SoundBufferRecord* b = sound.buffer(p.buffer);
        // A play whose buffer has no record is left out and does not count toward the limit.
        if (!b) continue;
        const SoundFormat& f = b->format;
        // A negative `contents` means there is none to look up: it is written as null with 0
        // bytes, and the test keeps it from being cast to a huge index.
        plays.push_back({{"serial", p.serial},
                         {"buffer", p.buffer},
                         {"name", b->name},
                         {"gauge", b->gauge},
                         {"contents", p.contents < 0 ? json(nullptr) : json(p.contents)},
                         {"bytes", p.contents < 0 ? 0 : sound.contents(uint32_t(p.contents)).bytes.size()},
                         {"mixed", f.mixable()},
                         {"rate", f.rate},
                         {"bits", f.bits},
                         {"channels", f.channels},
                         {"looping", (p.flags & 1) != 0},
                         {"volume", p.volume},
                         {"pan", p.pan},
                         {"frequency", p.frequency},
                         {"ms", finite_or_zero(p.ms)}});
    }
    // The serial to ask after next: the last one given, or where the asking stood.
    reply["next"] = plays.empty() ? std::min<uint64_t>(*after, log.size()) : plays.back()["serial"].get<uint64_t>();
    // Moved only now, because "next" above is read from the last play.
    reply["plays"] = std::move(plays);
    return dump(reply);
}

}  // namespace panelhost::live_api
