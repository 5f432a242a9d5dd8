/*
 * Matches a request against one table of routes and turns it into an answer: a reply ready at
 * once, a job for the loop's thread, or a frame number to wait on. Handlers read and check the
 * request where they are called; whatever touches the panel or writes to the recorder sits inside
 * the job, so it runs between the loop's steps. Frames and the PNG come from ServedFrames instead,
 * without a turn on the loop. Setting a variable, writing a named one and clicking keep one order:
 * room in the recording, the action, then its record.
 */
#include "live/live_routes.h"

#include "base/words.h"
#include "drawing/png_output.h"
#include "live/live_api.h"
#include "live/live_page.h"
#include "script/steps.h"

namespace panelhost {

namespace {

constexpr uint64_t MAX_FRAME_NUMBER = (1ull << 53) - 1;  // whole numbers JavaScript holds exactly

Answer now(Reply reply) { return {.now = std::move(reply)}; }

// The job runs after the handler has returned, when the request may be gone, so the handlers
// capture values and the recorder's pointer, never a reference or a view into the request.
Answer on_loop(std::function<Reply(LiveLoop&)> job) { return {.on_loop = std::move(job)}; }

Answer bad(const std::string& reason) { return now(error_reply(HttpStatus::BadRequest, reason)); }

// The path is only compared with the table built into the program; no file is opened. The pointer
// returned stays valid as long as the program runs.
const PageFile* page_file(std::string_view path) {
    if (path == "/") path = "/index.html";
    for (size_t i = 0; i < LIVE_PAGE_FILE_COUNT; ++i)
        if (path == LIVE_PAGE_FILES[i].path) return &LIVE_PAGE_FILES[i];
    return nullptr;
}

bool is_json(std::string_view type) {
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    constexpr std::string_view want = "application/json";
    if (type.size() < want.size() || !same_ignoring_case(type.substr(0, want.size()), want)) return false;
    type.remove_prefix(want.size());
    // What follows the name must end it: "application/json; charset=utf-8" passes,
    // "application/jsonp" does not.
    return type.empty() || type.front() == ';' || type.front() == ' ';
}

// "after=N[&rects=many]", or nothing (0).
bool frame_query(std::string_view query, uint64_t& after, bool& rects) {
    after = 0;
    constexpr std::string_view many = "&rects=many";
    // The suffix comes off before the number is read: "after=12&rects=many" leaves "after=12". The
    // size must be strictly greater, so "&rects=many" alone is not taken for a suffix and fails at
    // the key below.
    rects = query.size() > many.size() && query.substr(query.size() - many.size()) == many;
    if (rects) query.remove_suffix(many.size());
    if (query.empty()) return true;
    constexpr std::string_view key = "after=";
    if (query.substr(0, key.size()) != key) return false;
    query.remove_prefix(key.size());
    // The highest number, 9007199254740991, has 16 digits. Sixteen digits cannot overflow 64 bits,
    // so the sum below needs no check of its own and the last line refuses what is still too high.
    // When this returns false, `after` may hold part of a number and must not be used.
    if (query.empty() || query.size() > 16) return false;
    for (char c : query) {
        if (c < '0' || c > '9') return false;
        after = after * 10 + uint64_t(c - '0');
    }
    return after <= MAX_FRAME_NUMBER;
}

// The action just taken, into the recording when there is one; a reply
// when it could not be written.
std::optional<Reply> record(Recorder* recorder, LiveLoop& loop, Op op, const StepValue& value) {
    if (!recorder) return std::nullopt;
    // Called once the action has been taken, so an error here reports the recording and does not
    // undo what the panel did.
    if (Result s = recorder->record(loop.updates(), op, value); !s)
        return error_reply(HttpStatus::InternalServerError, s.error);
    return std::nullopt;
}

// 409 when the recording has no room for the action's `steps`: refused
// before it is taken, so that the session stays what the file replays.
std::optional<Reply> no_room(const Recorder* recorder, LiveLoop& loop, size_t steps = 1) {
    if (!recorder) return std::nullopt;
    // full() gives an empty string while there is room, otherwise the reason, which becomes the
    // reply's text.
    if (std::string why = recorder->full(loop.updates(), steps); !why.empty())
        return error_reply(HttpStatus::Conflict, why + "; the action was not taken");
    return std::nullopt;
}

// The handlers, in the order of the table.

Answer page(const Request& r, const RouteContext&) {
    // Not null here: route_request() picks this row only after serves() has found the file.
    const PageFile* file = page_file(r.path());
    return now({.type = file->content_type,
                .body = std::make_shared<const std::string>(reinterpret_cast<const char*>(file->data), file->size)});
}

Answer state(const Request&, const RouteContext& c) {
    return on_loop([recorder = c.recorder](LiveLoop& loop) {
        return json_reply(HttpStatus::Ok, live_api::state_json(loop, recorder));
    });
}

Answer stats(const Request&, const RouteContext&) {
    return on_loop([](LiveLoop& loop) { return json_reply(HttpStatus::Ok, live_api::timings_json(loop)); });
}

Answer frame(const Request& r, const RouteContext& c) {
    uint64_t after = 0;
    bool rects = false;
    if (!frame_query(r.query(), after, rects))
        return bad("/frame takes ?after=N or ?after=N&rects=many, N a frame number from 0 to " +
                   std::to_string(MAX_FRAME_NUMBER));
    // A number this run has not reached is another run's: the frame at once.
    const auto& newest = c.frames->frame();
    // Compared with != and not <, so a page that still asks after 500 from an earlier run gets
    // frame 3 of this one instead of waiting for 501.
    if (newest && newest->number != after) return now(frame_reply(newest, after, rects));
    // Reached when there is no frame yet or the page already has the newest: no reply now, only
    // what to wait for.
    return {.frame_after = after, .frame_rects = rects};
}

Answer png(const Request&, const RouteContext& c) {
    auto bytes = c.frames->png();
    if (!bytes) return now(frame_reply(nullptr));
    return now({.type = "image/png", .body = std::move(bytes)});
}

Answer set_variable(const Request& r, const RouteContext& c) {
    StepValue set;
    // An empty string means the body was read into `set`; otherwise it says what is wrong, and a
    // bad body is refused without troubling the loop.
    if (std::string e = live_api::read_step_body(kind_of(Op::Set), r.body, set); !e.empty()) return bad(e);
    return on_loop([set, recorder = c.recorder](LiveLoop& loop) {
        // The check, the action and the record share one job, so no step comes between them and
        // the record carries the update count at which the variable was set.
        if (auto full = no_room(recorder, loop)) return *full;
        const SetValue& v = std::get<SetValue>(set);
        loop.panel().set_variable(uint32_t(v.id), v.value);
        if (auto failed = record(recorder, loop, Op::Set, set)) return *failed;
        return json_reply(HttpStatus::Ok, live_api::value_json(kind_of(Op::Set), set));
    });
}

Answer write_named(const Request& r, const RouteContext& c) {
    StepValue write;
    if (std::string e = live_api::read_step_body(kind_of(Op::Var), r.body, write); !e.empty()) return bad(e);
    return on_loop([write, recorder = c.recorder](LiveLoop& loop) {
        Panel& panel = loop.panel();
        const NamedValue& v = std::get<NamedValue>(write);
        // Looked up first so that an unknown name gets 404; a false from write_named() below then
        // means the memory does not fit, which is 409.
        if (!panel.host().named(v.name))
            return error_reply(HttpStatus::NotFound, "no variable named \"" + v.name + "\" is registered");
        if (auto full = no_room(recorder, loop)) return *full;
        // Through uint32_t, so that a value given as unsigned keeps its 32 bits: 4294967295 is
        // written as -1.
        if (!panel.write_named(v.name, int32_t(uint32_t(v.value))))
            return error_reply(HttpStatus::Conflict, "variable \"" + v.name + "\" is not 4 bytes of writable memory");
        if (auto failed = record(recorder, loop, Op::Var, write)) return *failed;
        return json_reply(HttpStatus::Ok, live_api::value_json(kind_of(Op::Var), write));
    });
}

Answer click(const Request& r, const RouteContext& c) {
    StepValue at;
    if (std::string e = live_api::read_step_body(kind_of(Op::Click), r.body, at); !e.empty()) return bad(e);
    // `arrived` is read as the lambda is made, not when the job runs, so the click's timings
    // include its wait for the loop.
    return on_loop([at, recorder = c.recorder, arrived = live_ticks()](LiveLoop& loop) {
        if (auto full = no_room(recorder, loop)) return *full;
        const Click& point = std::get<Click>(at);
        const uint64_t before = loop.frame() ? loop.frame()->number : 0;
        PanelClick click;
        if (Result s = loop.click(int(point.x), int(point.y), &click, arrived); !s)
            return error_reply(HttpStatus::InternalServerError, s.error);
        if (auto failed = record(recorder, loop, Op::Click, at)) return *failed;
        // A click that changes nothing visible keeps the frame's number: 41 before and 41 after
        // tells the page there is no new picture to expect, 42 that there is. The 0 taken above
        // stands for no frame before the click.
        const uint64_t shown = loop.frame()->number;
        return json_reply(HttpStatus::Ok, live_api::click_json(point, click, shown, shown != before));
    });
}

Answer snapshot(const Request& r, const RouteContext& c) {
    if (std::string e = live_api::read_nothing(r.body); !e.empty()) return bad(e);
    if (!c.recorder)
        return now(error_reply(HttpStatus::Conflict, "not recording: a snapshot goes into the file of --record FILE"));
    return on_loop([recorder = c.recorder](LiveLoop& loop) {
        // One snapshot can take several steps of the recording, so room is asked for all of them
        // before any is written.
        if (auto full = no_room(recorder, loop, Recorder::snapshot_steps(loop.panel().host()))) return *full;
        // The picture drawn now, as the replay's expect-png draws it.
        if (Result s = loop.redraw(); !s) return error_reply(HttpStatus::InternalServerError, s.error);
        std::string picture;
        if (Result s = recorder->snapshot(loop.updates(), loop.panel().picture(), loop.panel().host(), picture); !s)
            return error_reply(HttpStatus::InternalServerError, s.error);
        return json_reply(HttpStatus::Ok, live_api::snapshot_json(recorder->snapshots(), picture));
    });
}

Answer elements(const Request& r, const RouteContext&) {
    if (!r.has_query())
        return on_loop([](LiveLoop& loop) { return json_reply(HttpStatus::Ok, live_api::elements_json(loop.panel())); });
    // ?at=X,Y: a window pixel, as a click names it.
    constexpr std::string_view key = "at=";
    const std::string_view query = r.query();
    StepValue at;
    // substr(0, 3) of a shorter query just gives what is there, so "a" fails the comparison; the
    // rest is cut off only once the key has matched. "at=120,45" hands "120,45" to the reader that
    // scripts' clicks use.
    const std::string why = query.substr(0, key.size()) == key
                                ? read_value(kind_of(Op::Click).panel_form(), query.substr(key.size()), at, "at")
                                : "/elements takes ?at=X,Y, a pixel of the window";
    if (!why.empty()) return bad(why);
    return on_loop([at](LiveLoop& loop) {
        return json_reply(HttpStatus::Ok, live_api::point_json(loop.panel(), std::get<Click>(at)));
    });
}

// The call log is kept while the page asks for it at least this often.
constexpr double CALLS_WATCHED_SECONDS = 3;

Answer calls(const Request&, const RouteContext&) {
    return on_loop([](LiveLoop& loop) {
        // Each request extends the watch, at the default 18 updates a second by about 54 updates.
        // The log is not kept before the first request, so that one may find no calls yet.
        loop.watch_calls(CALLS_WATCHED_SECONDS);
        return json_reply(HttpStatus::Ok, live_api::calls_json(loop));
    });
}

// Pausing and stepping go into a recording as the updates they make, so that
// a replay runs the same ones: `update N` as far as the panel has come.
template <Result (*Act)(LiveLoop&)>
Answer paused(const Request& r, const RouteContext& c) {
    if (std::string e = live_api::read_nothing(r.body); !e.empty()) return bad(e);
    return on_loop([recorder = c.recorder](LiveLoop& loop) {
        if (Result s = Act(loop); !s) return error_reply(HttpStatus::InternalServerError, s.error);
        // Marked after the action, with the count it led to: a step from update 120 records 121,
        // while a pause there records 120.
        if (recorder)
            if (Result s = recorder->mark(loop.updates()); !s) return error_reply(HttpStatus::InternalServerError, s.error);
        return json_reply(HttpStatus::Ok, live_api::pause_json(loop));
    });
}

// Act must return a Result; the comma gives these calls, which return nothing, an empty one for
// success. Only step can fail.
Result pause(LiveLoop& loop) { return loop.pause(), Result{}; }
Result step(LiveLoop& loop) { return loop.step_paused(); }
Result resume(LiveLoop& loop) { return loop.resume(), Result{}; }

Answer quit(const Request& r, const RouteContext&) {
    if (std::string e = live_api::read_nothing(r.body); !e.empty()) return bad(e);
    Answer a = on_loop([](LiveLoop& loop) {
        loop.stop();
        return quit_reply();
    });
    // Also from the server's thread: a loop stuck in a callback never runs
    // the job, and the stop is how whoever waits on it hears of the request.
    a.stop_loop = true;
    return a;
}

// "after=N", "contents=N": N, or nothing when `query` is not that.
std::optional<uint64_t> number_after(std::string_view query, std::string_view key) {
    if (query.substr(0, key.size()) != key) return std::nullopt;
    query.remove_prefix(key.size());
    if (query.empty() || query.size() > 16) return std::nullopt;
    uint64_t n = 0;
    for (char c : query) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    if (n > MAX_FRAME_NUMBER) return std::nullopt;
    return n;
}

// The plays the page has not heard yet; without a query, where they stand.
Answer sound(const Request& r, const RouteContext&) {
    std::optional<uint64_t> after;
    // The assignment inside the condition fills `after`. Without a query it stays empty, which
    // sound_json() receives as such; "after=7" makes it 7, and "after=x" is refused.
    if (!r.query().empty() && !(after = number_after(r.query(), "after=")))
        return bad("/sound takes ?after=N, N the serial of the last play heard");
    return on_loop([after](LiveLoop& loop) {
        return json_reply(HttpStatus::Ok, live_api::sound_json(loop.panel().host().sound(), after));
    });
}

// A play's bytes, as the gauge unlocked them into its buffer.
Answer sound_bytes(const Request& r, const RouteContext&) {
    const std::optional<uint64_t> index = number_after(r.query(), "contents=");
    if (!index) return bad("/sound/bytes takes ?contents=N, a play's \"contents\"");
    return on_loop([n = *index](LiveLoop& loop) -> Reply {
        const SoundCapture& sound = loop.panel().host().sound();
        // Compared at its full 64 bits before the cast below: 4294967296 cut to 32 bits would be 0
        // and fetch the first contents.
        if (n >= sound.contents_count())
            return error_reply(HttpStatus::NotFound, "no sound contents " + std::to_string(n));
        const std::vector<uint8_t>& bytes = sound.contents(uint32_t(n)).bytes;
        // Copied while still on the loop's thread, so the reply owns its bytes and can be sent
        // without going back to the capture.
        return {.type = "application/octet-stream",
                .body = std::make_shared<const std::string>(bytes.begin(), bytes.end())};
    });
}

// The reason for the stop is ignored: a quit asked of a stopped loop is already fulfilled and gets
// the usual reply.
Reply quit_when_stopped(std::string_view) { return quit_reply(); }

// The empty path marks the row for the page's files. Its null when_stopped lets the handler run
// even after the loop has stopped, since it needs nothing from it. A handler that reads the query
// needs `.query = true`, or route_request() refuses the query first.
constexpr Route ROUTES[] = {
    {.method = Method::Get, .path = "", .handler = page, .when_stopped = nullptr},
    {.method = Method::Get, .path = "/state", .handler = state},
    {.method = Method::Get, .path = "/stats", .handler = stats},
    {.method = Method::Get, .path = "/frame", .handler = frame, .query = true},
    {.method = Method::Get, .path = "/panel.png", .handler = png},
    {.method = Method::Get, .path = "/elements", .handler = elements, .query = true},
    {.method = Method::Get, .path = "/calls", .handler = calls},
    {.method = Method::Get, .path = "/sound", .handler = sound, .query = true},
    {.method = Method::Get, .path = "/sound/bytes", .handler = sound_bytes, .query = true},
    {.method = Method::Post, .path = "/variable", .handler = set_variable},
    {.method = Method::Post, .path = "/named", .handler = write_named},
    {.method = Method::Post, .path = "/click", .handler = click},
    {.method = Method::Post, .path = "/snapshot", .handler = snapshot},
    {.method = Method::Post, .path = "/pause", .handler = paused<pause>},
    {.method = Method::Post, .path = "/step", .handler = paused<step>},
    {.method = Method::Post, .path = "/resume", .handler = paused<resume>},
    {.method = Method::Post, .path = "/quit", .handler = quit, .when_stopped = quit_when_stopped},
};

// The rows for `path`: the page's files' row for one of them.
bool serves(const Route& route, std::string_view path) {
    return route.path.empty() ? page_file(path) != nullptr : route.path == path;
}

}  // namespace

bool ServedFrames::take(std::shared_ptr<const LiveFrame> f) {
    // Numbers must rise: with frame 12 held, another 12 or a late 11 is dropped and the caller
    // told so. `f` must not be null.
    if (frame_ && f->number <= frame_->number) return false;
    frame_ = std::move(f);
    return true;
}

std::shared_ptr<const std::string> ServedFrames::png() {
    if (!frame_) return nullptr;
    // Encoded on the first request for a frame and shared by later ones until the number changes.
    if (png_ && png_frame_ == frame_->number) return png_;
    auto bytes = std::make_shared<const std::string>(png_bytes(frame_->width, frame_->height, frame_->rgba.data()));
    // An empty result is not kept, so the next request tries the encoding again.
    if (bytes->empty()) return nullptr;
    png_ = std::move(bytes);
    png_frame_ = frame_->number;
    return png_;
}

std::span<const Route> routes() { return ROUTES; }

Routed route_request(const Request& request, const RouteContext& context, const std::optional<std::string>& stopped) {
    const std::string path(request.path());
    const Route* route = nullptr;
    std::string allow;
    // Goes through all the rows even after a match, so that `allow` names every method the path
    // takes; it stays empty only when no row serves the path.
    for (const Route& r : ROUTES) {
        if (!serves(r, path)) continue;
        if (r.method == request.method) route = &r;
        allow += (allow.empty() ? "" : ", ") + std::string(method_name(r.method));
    }
    if (allow.empty()) return {.answer = now(error_reply(HttpStatus::NotFound, "no such path: " + path))};
    if (!route) {
        // GET /click ends here: the path has a row, but for POST only.
        Reply r = error_reply(HttpStatus::MethodNotAllowed, path + " takes " + allow);
        r.allow = allow;
        return {.answer = now(std::move(r))};
    }
    if (!route->query && request.has_query()) return {route, bad(path + " takes no query")};
    // Holds for posts that carry no values too, such as /pause.
    if (request.method == Method::Post && !is_json(request.content_type))
        return {route, now(error_reply(HttpStatus::UnsupportedMediaType,
                                       path + " takes a JSON body: Content-Type: application/json"))};
    // Comes after the checks above, so a malformed request hears of its own mistake even when the
    // loop has stopped.
    if (stopped && route->when_stopped) return {route, now(route->when_stopped(*stopped))};
    return {route, route->handler(request, context)};
}

}  // namespace panelhost
