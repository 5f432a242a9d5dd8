#include "live/http_exchange.h"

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

Reply frame_reply(const std::shared_ptr<const LiveFrame>& frame, uint64_t held) {
    if (!frame) return error_reply(HttpStatus::ServiceUnavailable, "the panel has not been drawn yet");
    const int64_t area = int64_t(frame->width) * frame->height;
    const bool change = held != 0 && held + 1 == frame->number &&
                        int64_t(frame->change.width) * frame->change.height * 2 <= area;
    return {.type = "application/octet-stream",
            .body = std::shared_ptr<const std::string>(frame, change ? &frame->change_rgba : &frame->rgba),
            .frame = frame,
            .change = change};
}

}  // namespace panelhost
