#include "live/http_connection.h"

namespace panelhost {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using error_code = boost::system::error_code;

constexpr auto IDLE_TIMEOUT = std::chrono::seconds(60);  // a connection that sends no request
constexpr auto WRITE_TIMEOUT = std::chrono::seconds(5);  // a reply the client does not take
constexpr auto CLOSING_WRITE_TIMEOUT = std::chrono::seconds(1);
// After a refusal, how long and how much of what the client still sends is
// read and dropped before the connection closes: enough for a request on
// its way, too little for a client to hold the connection with.
constexpr auto LINGER_TIME = std::chrono::milliseconds(250);
constexpr size_t LINGER_BYTES = 64 * 1024;
constexpr size_t DRAIN_PIECE = 4096;  // within the request buffer's own bound

Method method_of(http::verb v) {
    switch (v) {
    case http::verb::get: return Method::Get;
    case http::verb::head: return Method::Head;
    case http::verb::post: return Method::Post;
    default: return Method::Other;
    }
}

std::string field_text(boost::beast::string_view v) { return std::string(v.data(), v.size()); }

Request request_of(const http::request<http::string_body>& r) {
    Request request{.method = method_of(r.method()),
                    .target = field_text(r.target()),
                    .content_type = field_text(r[http::field::content_type]),
                    .body = r.body()};
    for (auto [at, end] = r.equal_range(http::field::host); at != end; ++at)
        request.hosts.push_back(field_text(at->value()));
    for (auto [at, end] = r.equal_range(http::field::origin); at != end; ++at)
        request.origins.push_back(field_text(at->value()));
    return request;
}

}  // namespace

std::string message_of(const error_code& ec) {
    std::string m = ec.message();
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ' || m.back() == '.')) m.pop_back();
    return m;
}

Connection::Connection(net::ip::tcp::socket socket, Respond respond, const bool& closing)
    : socket_(std::move(socket)),
      respond_(std::move(respond)),
      closing_(closing),
      deadline_(socket_.get_executor()),
      wait_(socket_.get_executor()) {}

void Connection::start() { read(); }

void Connection::close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    error_code ec;
    deadline_.cancel();
    wait_.cancel();
    // Cancelled first: Wine leaves a send to a connection the client has
    // reset pending through closesocket, and the server's thread would wait
    // for it for ever.
    socket_.cancel(ec);
    socket_.shutdown(net::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
}

void Connection::finish() {
    if (state_ != State::Writing) return close();
    expire_after(CLOSING_WRITE_TIMEOUT);
}

void Connection::hold(IfHalted if_halted) {
    state_ = State::Held;
    if_halted_ = std::move(if_halted);
}

void Connection::wait(std::chrono::steady_clock::duration limit, OnFrame on_frame, std::function<Reply()> at_limit,
                      IfHalted if_halted) {
    state_ = State::Waiting;
    on_frame_ = std::move(on_frame);
    if_halted_ = std::move(if_halted);
    wait_.expires_after(limit);
    wait_.async_wait([self = shared_from_this(), at_limit = std::move(at_limit)](error_code ec) {
        if (!ec && self->state_ == State::Waiting) self->send(at_limit());
    });
}

void Connection::offer(const std::shared_ptr<const LiveFrame>& frame) {
    if (state_ != State::Waiting) return;
    if (std::optional<Reply> reply = on_frame_(frame)) send(std::move(*reply));
}

void Connection::halted(const std::string& why) {
    if (state_ == State::Held || state_ == State::Waiting) send(if_halted_(why));
}

void Connection::send(Reply reply) {
    if (state_ == State::Closed) return;
    wait_.cancel();
    reply_ = std::move(reply);
    response_ = {};
    response_.version(11);
    response_.result(http::status(int(reply_.status)));
    response_.set(http::field::server, "panelhost");
    response_.set(http::field::content_type, reply_.type);
    response_.set(http::field::cache_control, "no-store");
    if (!reply_.allow.empty()) response_.set(http::field::allow, reply_.allow);
    if (reply_.frame) {
        response_.set("X-Frame", std::to_string(reply_.frame->number));
        response_.set("X-Updates", std::to_string(reply_.frame->updates));
        response_.set("X-Width", std::to_string(reply_.frame->width));
        response_.set("X-Height", std::to_string(reply_.frame->height));
        if (reply_.part == FramePart::Rects) response_.set("X-Rects", rects_header(*reply_.frame));
        if (reply_.part == FramePart::Box) {
            const PanelRect& r = reply_.frame->change;
            response_.set("X-Rect", std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
                                        "," + std::to_string(r.height));
        }
    }
    // A HEAD request gets the header alone.
    if (!head_ && reply_.body)
        response_.body() = http::span_body<const char>::value_type(reply_.body->data(), reply_.body->size());
    response_.keep_alive(keep_alive_ && !closing_);
    response_.prepare_payload();
    state_ = State::Writing;
    expire_after(WRITE_TIMEOUT);
    http::async_write(socket_, response_, [self = shared_from_this()](error_code ec, size_t) { self->on_write(ec); });
}

// A client that sends no request, or takes no reply, in `time` loses the connection.
void Connection::expire_after(std::chrono::steady_clock::duration time) {
    deadline_.expires_after(time);
    deadline_.async_wait([self = shared_from_this()](error_code ec) {
        // A wait already done when the deadline was moved still comes here.
        if (!ec && self->deadline_.expiry() <= std::chrono::steady_clock::now()) self->close();
    });
}

void Connection::read() {
    if (closing_) return close();
    state_ = State::Reading;
    linger_ = false;
    parser_.emplace();
    parser_->header_limit(MAX_HEADER);
    parser_->body_limit(live_api::MAX_BODY);
    taken_ = 0;
    expire_after(IDLE_TIMEOUT);
    read_some();
}

// A piece at a time, counting what the parser takes: a chunked body's
// extensions and trailer count against no limit of the parser's own. The
// buffer's own limit keeps any one piece the parser waits for (a chunk line,
// the trailer) from growing past the whole request's.
void Connection::read_some() {
    http::async_read_some(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t n) {
        self->taken_ += n;
        if (!ec && self->taken_ > MAX_REQUEST) ec = http::error::buffer_overflow;
        if (!ec && !self->parser_->is_done()) return self->read_some();
        self->on_read(ec);
    });
}

void Connection::on_read(error_code ec) {
    if (state_ == State::Closed) return;
    deadline_.cancel();
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return close();
    keep_alive_ = false;  // after a bad request the stream cannot be trusted
    linger_ = true;       // and what is left of it may still be coming
    if (ec == http::error::body_limit)
        return send(error_reply(HttpStatus::PayloadTooLarge,
                                "the body is larger than " + std::to_string(live_api::MAX_BODY) + " bytes"));
    if (ec == http::error::header_limit || (ec == http::error::buffer_overflow && !parser_->is_header_done()))
        return send(error_reply(HttpStatus::HeaderFieldsTooLarge,
                                "the header is larger than " + std::to_string(MAX_HEADER) + " bytes"));
    if (ec == http::error::buffer_overflow)
        return send(error_reply(HttpStatus::PayloadTooLarge,
                                "the request is larger than " + std::to_string(MAX_REQUEST) +
                                    " bytes, its chunks' sizes, extensions and trailer fields counted"));
    if (ec && ec.category() == http::make_error_code(http::error::bad_target).category())
        return send(error_reply(HttpStatus::BadRequest, "not an HTTP request: " + message_of(ec)));
    if (ec) return close();  // the connection failed or stayed silent
    const http::request<http::string_body> request = parser_->release();
    keep_alive_ = request.keep_alive();
    linger_ = false;
    head_ = request.method() == http::verb::head;
    respond_(*this, request_of(request));
}

void Connection::on_write(error_code ec) {
    if (state_ == State::Closed) return;
    if (!ec && linger_ && !closing_) return linger();
    if (ec || !response_.keep_alive()) return close();
    read();
}

// A refused request may still be on its way: closed with it unread, the
// connection would be reset, and a client still sending would meet the
// reset instead of the reply. So, as web servers close: the sending side
// shut (the reply and its end go out), then what comes is read and dropped
// until the client ends its side or the bounds are reached.
void Connection::linger() {
    state_ = State::Lingering;
    error_code ec;
    socket_.shutdown(net::ip::tcp::socket::shutdown_send, ec);
    if (ec) return close();
    drained_ = 0;
    expire_after(LINGER_TIME);
    drain();
}

// Into the request's buffer, which holds nothing the connection needs now.
void Connection::drain() {
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(DRAIN_PIECE), [self = shared_from_this()](error_code ec, size_t n) {
        if (self->state_ != State::Lingering) return;
        self->drained_ += n;
        if (ec || self->drained_ >= LINGER_BYTES) return self->close();
        self->drain();
    });
}

}  // namespace panelhost
