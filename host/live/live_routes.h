// The live panel's routes: one row a route, {method, path, handler}, from
// which the answers to an unknown path (404) and to a known one asked with
// another method (405, with Allow) are made too. A handler takes the request
// record and answers at once, or with a job for the loop's thread whose
// reply goes back, or with a wait for a frame; so each is called and checked
// without sockets. The top README's JSON interface table lists them.
//
// A new route is a row in ROUTES (live_routes.cpp) and its handler beside
// the others there; its body, if it is a step's value, is that step's row.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "live/http_exchange.h"
#include "live/live_loop.h"
#include "script/recorder.h"

namespace panelhost {

// On the server's thread: the newest frame it has, and its PNG, made once
// when first asked for.
class ServedFrames {
public:
    const std::shared_ptr<const LiveFrame>& frame() const { return frame_; }
    bool take(std::shared_ptr<const LiveFrame> f);  // false when not newer than the one held
    std::shared_ptr<const std::string> png();      // null before the first frame

private:
    std::shared_ptr<const LiveFrame> frame_;
    std::shared_ptr<const std::string> png_;
    uint64_t png_frame_ = 0;
};

// What the handlers see beside the request.
struct RouteContext {
    Recorder* recorder = nullptr;  // --record's; used on the loop's thread only
    ServedFrames* frames = nullptr;
};

// What a handler answers: exactly one of these.
struct Answer {
    std::optional<Reply> now;
    std::function<Reply(LiveLoop&)> on_loop;  // run on the loop's thread; its reply goes back
    std::optional<uint64_t> frame_after;      // the first frame after this number, or the newest in time
    bool frame_rects = false;                 // its change as the rectangles apart (FramePart::Rects)
    bool stop_loop = false;                   // and stop the loop from here too (a stuck loop runs no job)
};

using Handler = Answer (*)(const Request&, const RouteContext&);

struct Route {
    Method method;
    std::string_view path;  // "" for every file of the page
    Handler handler;
    bool query = false;  // takes a query
    // The answer once the panel has stopped; null: answered as ever.
    Reply (*when_stopped)(std::string_view why) = stopped_reply;
};

std::span<const Route> routes();

struct Routed {
    const Route* route = nullptr;  // null when refused before any route
    Answer answer;
};

// `request` (its Host and Origin already taken) routed by the table: 404,
// 405 with Allow, a query or a body of the wrong kind refused, the stopped
// panel's answer once `stopped` says why; else what the route's handler
// answers.
Routed route_request(const Request& request, const RouteContext& context, const std::optional<std::string>& stopped);

}  // namespace panelhost
