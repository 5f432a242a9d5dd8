#include "live/live_api.h"

#include <math.h>

#include <initializer_list>
#include <map>

#include <nlohmann/json.hpp>

#include "panel/panel_config.h"

namespace panelhost::live_api {

namespace {

using json = nlohmann::json;

std::string in_quotes(std::string_view s) {
    std::string out = "\"";
    out.append(s);
    return out += '"';
}

// One object of plain values, each key once; anything else stops the parse
// with the reason.
class FlatObject : public nlohmann::json_sax<json> {
public:
    std::map<std::string, json> fields;
    std::string error;

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(v); }
    bool binary(binary_t&) override { return refuse("binary values are not JSON"); }
    bool start_object(std::size_t) override { return depth_++ == 0 ? true : nested("an object"); }
    bool key(string_t& k) override {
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
    bool value(json v) {
        if (depth_ == 0) return not_object();
        fields[key_] = std::move(v);
        return true;
    }
    bool nested(const char* what) { return refuse(in_quotes(key_) + " is " + what + "; the fields are plain values"); }
    bool not_object() { return refuse("the body must be a JSON object"); }
    bool refuse(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    int depth_ = 0;
    std::string key_;
};

// The object in `body` with exactly the fields `names`; `shape` shows it.
std::string read_object(std::string_view body, std::initializer_list<const char*> names, const char* shape,
                        std::map<std::string, json>& fields) {
    const std::string want = "; want " + std::string(shape);
    if (body.empty()) return "the body is empty" + want;
    FlatObject object;
    if (!json::sax_parse(body.data(), body.data() + body.size(), &object, json::input_format_t::json, true))
        return (object.error.empty() ? "the body is not JSON" : object.error) + want;
    for (const auto& [name, v] : object.fields) {
        bool known = false;
        for (const char* n : names) known |= name == n;
        if (!known) return "unknown field " + in_quotes(name) + want;
    }
    for (const char* n : names)
        if (!object.fields.count(n)) return "missing field " + in_quotes(n) + want;
    fields = std::move(object.fields);
    return {};
}

std::string whole(const json& v, const char* name, long long min, long long max, long long& out) {
    const std::string why = in_quotes(name) + " must be a whole number from " + std::to_string(min) + " to " +
                            std::to_string(max);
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

double finite_or_zero(double v) { return isfinite(v) ? v : 0.0; }

}  // namespace

std::string read_set_variable(std::string_view body, SetVariable& out) {
    std::map<std::string, json> f;
    if (std::string e = read_object(body, {"id", "value"}, R"({"id": ID, "value": NUMBER})", f); !e.empty()) return e;
    long long id = 0;
    if (std::string e = whole(f["id"], "id", 0, 0xFFFFFFFFll, id); !e.empty()) return e;
    if (!f["value"].is_number()) return R"("value" must be a number)";
    out = {uint32_t(id), f["value"].get<double>()};
    return {};
}

std::string read_write_named(std::string_view body, WriteNamed& out) {
    std::map<std::string, json> f;
    if (std::string e = read_object(body, {"name", "value"}, R"({"name": "NAME", "value": INTEGER})", f); !e.empty())
        return e;
    if (!f["name"].is_string()) return R"("name" must be a string)";
    long long v = 0;
    if (std::string e = whole(f["value"], "value", INT32_MIN, INT32_MAX, v); !e.empty()) return e;
    out = {f["name"].get<std::string>(), int32_t(v)};
    return {};
}

std::string read_click(std::string_view body, ClickAt& out) {
    std::map<std::string, json> f;
    if (std::string e = read_object(body, {"x", "y"}, R"({"x": X, "y": Y})", f); !e.empty()) return e;
    long long x = 0, y = 0;
    if (std::string e = whole(f["x"], "x", 0, MAX_WINDOW_SIDE, x); !e.empty()) return e;
    if (std::string e = whole(f["y"], "y", 0, MAX_WINDOW_SIDE, y); !e.empty()) return e;
    out = {int(x), int(y)};
    return {};
}

std::string read_nothing(std::string_view body) {
    if (body.empty()) return {};
    std::map<std::string, json> f;
    return read_object(body, {}, "no body, or {}", f);
}

std::string error_json(std::string_view reason) { return dump(json{{"error", reason}}); }

std::string stopped_json(std::string_view why) {
    return dump(json{{"error", "the panel has stopped: " + std::string(why)}, {"stopped", why}});
}

std::string state_json(LiveLoop& loop, const Recorder* recorder) {
    const PanelState state = loop.state();
    const Panel& panel = loop.panel();
    const Picture& picture = panel.picture();
    json variables = json::array(), named = json::array(), keys = json::array(), gauges = json::array();
    for (const PanelState::Variable& v : state.variables) {
        json var = {{"id", v.id}, {"value", v.value}};
        if (v.low < v.high) {
            var["low"] = v.low;
            var["high"] = v.high;
        }
        variables.push_back(std::move(var));
    }
    for (const PanelState::Named& n : state.named) {
        json var = {{"name", n.name}, {"readable", n.readable}};
        if (n.readable) var["value"] = n.value;
        named.push_back(std::move(var));
    }
    for (const KeyEventCount& k : state.key_events)
        keys.push_back({{"event", k.event}, {"parameter", k.parameter}, {"count", k.count}});
    for (const PlacedGauge* g : state.gauges)
        gauges.push_back({{"key", g->placement.key},
                          {"module", g->placement.module},
                          {"name", g->gauge->name},
                          {"x", g->rect.x},
                          {"y", g->rect.y},
                          {"width", g->rect.width},
                          {"height", g->rect.height},
                          {"own_width", g->own_width},
                          {"own_height", g->own_height}});
    const auto frame = loop.frame();
    return dump(json{{"window",
                      {{"number", panel.window().number},
                       {"title", panel.window().title},
                       {"width", picture.width},
                       {"height", picture.height}}},
                     {"rate", loop.rate()},
                     {"updates", loop.updates()},
                     {"frame", frame ? frame->number : 0},
                     {"variables", std::move(variables)},
                     {"named", std::move(named)},
                     {"key_events", std::move(keys)},
                     {"gauges", std::move(gauges)},
                     {"recording", recorder ? json{{"file", recorder->path()}, {"snapshots", recorder->snapshots()}}
                                            : json(nullptr)}});
}

std::string variable_json(const SetVariable& set) { return dump(json{{"id", set.id}, {"value", set.value}}); }

std::string named_json(const WriteNamed& written) {
    return dump(json{{"name", written.name}, {"value", written.value}});
}

std::string click_json(const ClickAt& at, const PanelClick& click, uint64_t frame) {
    json reply = {{"x", at.x}, {"y", at.y}, {"frame", frame}, {"gauge", nullptr}};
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

std::string timings_json(const LiveLoop& loop) {
    const LiveTimings& t = loop.timings();
    const double n = t.steps ? double(t.steps) : 1.0;
    auto us = [&](double seconds) { return finite_or_zero(seconds / n * 1e6); };
    json draws = json::array();
    const auto& gauges = loop.panel().gauges();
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

}  // namespace panelhost::live_api
