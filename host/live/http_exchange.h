// A request as the live panel's policy, routes and handlers see it, and the
// reply they make: plain records, so that all of them are tested without
// sockets. The connection (http_connection.h) makes the one from HTTP and
// writes the other.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "live/live_loop.h"

namespace panelhost {

enum class Method { Get, Head, Post, Other };

const char* method_name(Method m);  // "GET", "HEAD", "POST", "" for another

struct Request {
    Method method = Method::Get;
    std::string target;                // "/frame?after=3"
    std::vector<std::string> hosts;    // each Host field's value
    std::vector<std::string> origins;  // each Origin field's value
    std::string content_type;
    std::string body;

    std::string_view path() const { return std::string_view(target).substr(0, target.find('?')); }
    bool has_query() const { return target.find('?') != std::string::npos; }
    std::string_view query() const;  // after '?'
};

enum class HttpStatus : int {
    Ok = 200,
    BadRequest = 400,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    Conflict = 409,
    PayloadTooLarge = 413,
    UnsupportedMediaType = 415,
    MisdirectedRequest = 421,
    HeaderFieldsTooLarge = 431,
    InternalServerError = 500,
    ServiceUnavailable = 503,
};

// What of a frame a reply carries: the whole picture; its rectangles, each
// apart (X-Rects), for a client that asks for them; or the one rectangle
// holding them all (X-Rect), as the first clients took it.
enum class FramePart { Whole, Rects, Box };

struct Reply {
    HttpStatus status = HttpStatus::Ok;
    const char* type = "application/json";
    std::shared_ptr<const std::string> body;
    std::shared_ptr<const LiveFrame> frame;  // a frame's bytes: its number and size go in headers
    FramePart part = FramePart::Whole;       // of the frame, what the body holds
    std::string allow;                       // with 405: the methods the path takes

    std::string_view text() const { return body ? std::string_view(*body) : std::string_view(); }
};

Reply json_reply(HttpStatus status, std::string body);
Reply error_reply(HttpStatus status, std::string_view reason);  // {"error": reason}
Reply stopped_reply(std::string_view why);                      // 503 {"error": ..., "stopped": why}
Reply quit_reply();                                             // {"quit": true}

// The frame for a client that holds frame `held` (0: none): only what
// changed, as the rectangles apart when the client takes them (`rects`) or
// else the one holding them all, when it holds the one before and that
// leaves most of the window as it was; else the whole picture; 503 before the
// first.
Reply frame_reply(const std::shared_ptr<const LiveFrame>& frame, uint64_t held = 0, bool rects = false);

// "X,Y,W,H;X,Y,W,H": the frame's rectangles as X-Rects names them.
std::string rects_header(const LiveFrame& frame);

}  // namespace panelhost
