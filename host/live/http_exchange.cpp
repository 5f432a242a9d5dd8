/*
 * Builds the replies the live panel sends and reads a request's query. JSON replies go through
 * json_reply, with error and stop texts written by live_api. A frame reply shares the frame's
 * memory where it can, and picks between the whole picture, the rectangles and one box by what the
 * client already holds and how much changed.
 */
#include "live/http_exchange.h"

#include <string.h>

#include "live/live_api.h"

namespace panelhost {

const char* method_name(Method m) {
    switch (m) {
    case Method::Get: return "GET";
    case Method::Head: return "HEAD";
    case Method::Post: return "POST";
    default: return "";
    }
}

std::string_view Request::query() const {
    const size_t question = target.find('?');
    return question == std::string::npos ? std::string_view() : std::string_view(target).substr(question + 1);
}

Reply json_reply(HttpStatus status, std::string body) {
    return {.status = status, .body = std::make_shared<const std::string>(std::move(body))};
}

Reply error_reply(HttpStatus status, std::string_view reason) {
    return json_reply(status, live_api::error_json(reason));
}

Reply stopped_reply(std::string_view why) {
    return json_reply(HttpStatus::ServiceUnavailable, live_api::stopped_json(why));
}

Reply quit_reply() { return json_reply(HttpStatus::Ok, R"({"quit":true})"); }

Reply frame_reply(const std::shared_ptr<const LiveFrame>& frame, uint64_t held, bool rects) {
    if (!frame) return error_reply(HttpStatus::ServiceUnavailable, "the panel has not been drawn yet");
    // The body points into the frame and shares its ownership, so no pixels are copied and the
    // frame lives as long as the reply.
    Reply r{.type = "application/octet-stream",
            .body = std::shared_ptr<const std::string>(frame, &frame->rgba),
            .frame = frame};
    // A frame's changes count from the one just before: a client holding 6 may get a part of frame
    // 7, one holding 5 gets all of it.
    if (held == 0 || held + 1 != frame->number) return r;
    const int64_t area = int64_t(frame->width) * frame->height;
    if (rects) {
        // Four bytes a pixel: in a window of 100 by 100, up to 5000 changed pixels go as
        // rectangles.
        if (int64_t(frame->change_rgba.size() / 4) * 2 > area) return r;
        r.body = std::shared_ptr<const std::string>(frame, &frame->change_rgba);
        r.part = FramePart::Rects;
        return r;
    }
    const PanelRect& box = frame->change;
    // The box can be far larger than what changed: two dots in opposite corners span the window,
    // and the whole picture goes.
    if (int64_t(box.width) * box.height * 2 > area) return r;
    // Cut from the picture here, on the server's thread: the loop copies only the rectangles.
    auto cut = std::make_shared<std::string>(size_t(box.width) * box.height * 4, '\0');
    for (int y = 0; y < box.height; ++y)
        memcpy(cut->data() + size_t(y) * box.width * 4,
               frame->rgba.data() + (size_t(box.y + y) * frame->width + box.x) * 4, size_t(box.width) * 4);
    r.body = std::move(cut);
    r.part = FramePart::Box;
    return r;
}

std::string rects_header(const LiveFrame& frame) {
    std::string out;
    for (const PanelRect& r : frame.changes) {
        if (!out.empty()) out += ';';
        out += std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
               std::to_string(r.height);
    }
    return out;
}

}  // namespace panelhost
