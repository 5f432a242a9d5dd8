#include "live/live_server.h"

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/words.h"
#include "drawing/png_output.h"
#include "live/live_api.h"
#include "live/live_page.h"
#include "script/steps.h"

namespace panelhost {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

constexpr auto IDLE_TIMEOUT = std::chrono::seconds(60);  // a connection that sends no request
constexpr auto FRAME_WAIT = std::chrono::seconds(10);    // the longest GET /frame?after=N waits
constexpr auto WRITE_TIMEOUT = std::chrono::seconds(5);  // a reply the client does not take
constexpr auto CLOSING_WRITE_TIMEOUT = std::chrono::seconds(1);
constexpr size_t MAX_HEADER = 8192;
// The whole request, start line to the end of the body or trailer: the
// header, the body, and room for a chunked body's sizes, extensions and
// trailer fields, which no other limit counts.
constexpr size_t MAX_REQUEST = MAX_HEADER + live_api::MAX_BODY + 1024;
constexpr uint64_t MAX_FRAME_NUMBER = (1ull << 53) - 1;  // whole numbers JavaScript holds exactly

struct Reply {
    http::status status = http::status::ok;
    const char* type = "application/json";
    std::shared_ptr<const std::string> body;
    std::shared_ptr<const LiveFrame> frame;  // a frame's bytes: its number and size go in headers
    bool change = false;                     // the body is only the frame's change
    const char* allow = nullptr;             // with 405
};

Reply json_reply(http::status status, std::string body) {
    return {.status = status, .body = std::make_shared<const std::string>(std::move(body))};
}

Reply error_reply(http::status status, std::string_view reason) {
    return json_reply(status, live_api::error_json(reason));
}

Reply stopped_reply(std::string_view why) {
    return json_reply(http::status::service_unavailable, live_api::stopped_json(why));
}

Reply quit_reply() { return json_reply(http::status::ok, R"({"quit":true})"); }

// The frame for a client that holds frame `held` (0: none): only what changed
// when it holds the one before and the change leaves most of the window as
// it was, else the whole picture.
Reply frame_reply(const std::shared_ptr<const LiveFrame>& frame, uint64_t held = 0) {
    if (!frame) return error_reply(http::status::service_unavailable, "the panel has not been drawn yet");
    const int64_t area = int64_t(frame->width) * frame->height;
    const bool change = held != 0 && held + 1 == frame->number &&
                        int64_t(frame->change.width) * frame->change.height * 2 <= area;
    return {.type = "application/octet-stream",
            .body = std::shared_ptr<const std::string>(frame, change ? &frame->change_rgba : &frame->rgba),
            .frame = frame,
            .change = change};
}

enum class Route { State, Stats, Frame, Png, Variable, Named, Click, Snapshot, Quit };

struct RouteEntry {
    std::string_view path;
    Route route;
    http::verb method;
};

constexpr RouteEntry ROUTES[] = {
    {"/state", Route::State, http::verb::get},     {"/stats", Route::Stats, http::verb::get},
    {"/frame", Route::Frame, http::verb::get},     {"/panel.png", Route::Png, http::verb::get},
    {"/variable", Route::Variable, http::verb::post}, {"/named", Route::Named, http::verb::post},
    {"/click", Route::Click, http::verb::post},    {"/quit", Route::Quit, http::verb::post},
    {"/snapshot", Route::Snapshot, http::verb::post},
};

const PageFile* page_file(std::string_view path) {
    if (path == "/") path = "/index.html";
    for (size_t i = 0; i < LIVE_PAGE_FILE_COUNT; ++i)
        if (path == LIVE_PAGE_FILES[i].path) return &LIVE_PAGE_FILES[i];
    return nullptr;
}

bool is_json(std::string_view type) {
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    constexpr std::string_view want = "application/json";
    if (type.size() < want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (char(tolower((unsigned char)type[i])) != want[i]) return false;
    type.remove_prefix(want.size());
    return type.empty() || type.front() == ';' || type.front() == ' ';
}

// "after=N", or nothing (0).
bool frame_query(std::string_view query, uint64_t& after) {
    after = 0;
    if (query.empty()) return true;
    constexpr std::string_view key = "after=";
    if (query.substr(0, key.size()) != key) return false;
    query.remove_prefix(key.size());
    if (query.empty() || query.size() > 16) return false;
    for (char c : query) {
        if (c < '0' || c > '9') return false;
        after = after * 10 + uint64_t(c - '0');
    }
    return after <= MAX_FRAME_NUMBER;
}

std::string message_of(const error_code& ec) {
    std::string m = ec.message();
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ' || m.back() == '.')) m.pop_back();
    return m;
}

// Words for what opening the socket meets, which Wine has no text for
// ("Unknown error (10048)"); the system's own message for anything else.
std::string socket_error(const error_code& ec) {
    static const struct {
        net::error::basic_errors code;
        const char* words;
    } known[] = {
        {net::error::address_in_use, "address already in use"},
        {net::error::access_denied, "permission denied"},
    };
    for (const auto& k : known)
        if (ec == k.code) return k.words;
    return message_of(ec);
}

}  // namespace

class Session;

struct LiveServer::Impl {
    Impl(LiveLoop& l, Recorder* r) : loop(l), recorder(r) {}

    void accept();
    void take_frame(std::shared_ptr<const LiveFrame> f);  // on the server's thread
    void halt(std::string why);                          // on the server's thread
    // On the loop's thread: whether `f` is newer than every frame handed over
    // so far, and so now handed over.
    bool hand_over(const std::shared_ptr<const LiveFrame>& f) {
        if (!f || f->number <= handed) return false;
        handed = f->number;
        return true;
    }
    void shutdown();                                     // on the server's thread
    std::shared_ptr<const std::string> png();

    // The names a request may give in Host: 127.0.0.1:PORT and localhost:PORT
    // (without ":PORT" on port 80, as browsers write it). A page of another
    // host name that the attacker bound to 127.0.0.1 names its own.
    bool own_host(std::string_view host) const {
        for (const std::string& h : hosts)
            if (same_ignoring_case(host, h)) return true;
        return false;
    }
    // The panel's page at one of those names; a page of any other origin may
    // not post to it.
    bool own_origin(std::string_view origin) const {
        constexpr std::string_view scheme = "http://";
        return origin.size() > scheme.size() && same_ignoring_case(origin.substr(0, scheme.size()), scheme) &&
               own_host(origin.substr(scheme.size()));
    }

    LiveLoop& loop;
    Recorder* const recorder;  // used on the loop's thread only
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    std::future<void> ended;
    uint16_t port = 0;
    std::vector<std::string> hosts;  // set before the thread starts
    uint64_t handed = 0;  // on the loop's thread: the newest frame handed to this thread

    // The rest only on the server's thread.
    bool closing = false;
    std::optional<std::string> stopped;  // why the panel has stopped
    std::shared_ptr<const LiveFrame> frame;
    std::shared_ptr<const std::string> png_cache;  // of png_frame
    uint64_t png_frame = 0;
    std::vector<std::weak_ptr<Session>> sessions;
};

// One connection: reads a request, answers it, and reads the next while the
// client keeps the connection.
class Session : public std::enable_shared_from_this<Session> {
public:
    enum class State { Reading, Working, Waiting, Writing, Closed };

    Session(tcp::socket socket, LiveServer::Impl& server)
        : socket_(std::move(socket)), server_(server), deadline_(socket_.get_executor()), wait_(socket_.get_executor()) {}

    State state() const { return state_; }
    void start() { read(); }

    void close() {
        if (state_ == State::Closed) return;
        state_ = State::Closed;
        error_code ec;
        deadline_.cancel();
        wait_.cancel();
        // Cancelled first: Wine leaves a send to a connection the client has
        // reset pending through closesocket, and the server's thread would
        // wait for it for ever.
        socket_.cancel(ec);
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    // The server is closing: a reply being written gets a moment, nothing else.
    void finish() {
        if (state_ != State::Writing) return close();
        expire_after(CLOSING_WRITE_TIMEOUT);
    }

    // The panel has stopped: what waits for it is answered now.
    void halted(const std::string& why) {
        if (state_ == State::Working) send(route_ == Route::Quit ? quit_reply() : stopped_reply(why));
        else if (state_ == State::Waiting) send(stopped_reply(why));
    }

    // A frame for a GET /frame that waits for one after `after_`.
    void offer(const std::shared_ptr<const LiveFrame>& frame) {
        if (state_ == State::Waiting && frame && frame->number != after_) send(frame_reply(frame, after_));
    }

    void send(Reply reply) {
        if (state_ == State::Closed) return;
        wait_.cancel();
        reply_ = std::move(reply);
        response_ = {};
        response_.version(11);
        response_.result(reply_.status);
        response_.set(http::field::server, "panelhost");
        response_.set(http::field::content_type, reply_.type);
        response_.set(http::field::cache_control, "no-store");
        if (reply_.allow) response_.set(http::field::allow, reply_.allow);
        if (reply_.frame) {
            response_.set("X-Frame", std::to_string(reply_.frame->number));
            response_.set("X-Updates", std::to_string(reply_.frame->updates));
            response_.set("X-Width", std::to_string(reply_.frame->width));
            response_.set("X-Height", std::to_string(reply_.frame->height));
            if (reply_.change) {
                const PanelRect& r = reply_.frame->change;
                response_.set("X-Rect", std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                            std::to_string(r.width) + "," + std::to_string(r.height));
            }
        }
        // A HEAD request gets the header alone.
        if (!head_) response_.body() = http::span_body<const char>::value_type(reply_.body->data(), reply_.body->size());
        response_.keep_alive(keep_alive_ && !server_.closing);
        response_.prepare_payload();
        state_ = State::Writing;
        expire_after(WRITE_TIMEOUT);
        http::async_write(socket_, response_,
                          [self = shared_from_this()](error_code ec, size_t) { self->on_write(ec); });
    }

private:
    // A client that sends no request, or takes no reply, in `time` loses the connection.
    void expire_after(std::chrono::steady_clock::duration time) {
        deadline_.expires_after(time);
        deadline_.async_wait([self = shared_from_this()](error_code ec) {
            // A wait already done when the deadline was moved still comes here.
            if (!ec && self->deadline_.expiry() <= std::chrono::steady_clock::now()) self->close();
        });
    }

    void read() {
        if (server_.closing) return close();
        state_ = State::Reading;
        parser_.emplace();
        parser_->header_limit(MAX_HEADER);
        parser_->body_limit(live_api::MAX_BODY);
        taken_ = 0;
        expire_after(IDLE_TIMEOUT);
        read_some();
    }

    // A piece at a time, counting what the parser takes: a chunked body's
    // extensions and trailer count against no limit of the parser's own.
    // The buffer's own limit keeps any one piece the parser waits for (a
    // chunk line, the trailer) from growing past the whole request's.
    void read_some() {
        http::async_read_some(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t n) {
            self->taken_ += n;
            if (!ec && self->taken_ > MAX_REQUEST) ec = http::error::buffer_overflow;
            if (!ec && !self->parser_->is_done()) return self->read_some();
            self->on_read(ec);
        });
    }

    void on_read(error_code ec) {
        if (state_ == State::Closed) return;
        deadline_.cancel();
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return close();
        keep_alive_ = false;  // after a bad request the stream cannot be trusted
        if (ec == http::error::body_limit)
            return send(error_reply(http::status::payload_too_large,
                                    "the body is larger than " + std::to_string(live_api::MAX_BODY) + " bytes"));
        if (ec == http::error::header_limit || (ec == http::error::buffer_overflow && !parser_->is_header_done()))
            return send(error_reply(http::status::request_header_fields_too_large,
                                    "the header is larger than " + std::to_string(MAX_HEADER) + " bytes"));
        if (ec == http::error::buffer_overflow)
            return send(error_reply(http::status::payload_too_large,
                                    "the request is larger than " + std::to_string(MAX_REQUEST) +
                                        " bytes, its chunks' sizes, extensions and trailer fields counted"));
        if (ec && ec.category() == http::make_error_code(http::error::bad_target).category())
            return send(error_reply(http::status::bad_request, "not an HTTP request: " + message_of(ec)));
        if (ec) return close();  // the connection failed or stayed silent
        request_ = parser_->release();
        keep_alive_ = request_.keep_alive();
        head_ = request_.method() == http::verb::head;
        handle();
    }

    void on_write(error_code ec) {
        if (state_ == State::Closed) return;
        if (ec || !response_.keep_alive()) return close();
        read();
    }

    // Runs `make` on the loop's thread and sends what it returns. A frame the
    // job drew (a click's) comes back with the reply, in the same wake of the
    // server's thread, and goes to the clients waiting for it first.
    template <typename F>
    void on_loop(F make) {
        state_ = State::Working;
        server_.loop.post([self = shared_from_this(), make = std::move(make)]() mutable {
            Reply reply = make(self->server_.loop);
            std::shared_ptr<const LiveFrame> frame = self->server_.loop.frame();
            if (!self->server_.hand_over(frame)) frame = nullptr;
            net::post(self->server_.ioc, [self, r = std::move(reply), frame = std::move(frame)]() mutable {
                if (frame) self->server_.take_frame(std::move(frame));
                // Unless the panel's stop has answered already.
                if (self->state_ == State::Working) self->send(std::move(r));
            });
        });
    }

    // Empty when the request comes to this server by its own name, and, if
    // it changes anything, from its own page or no page; else the refusal.
    std::optional<Reply> refusal() const {
        const size_t hosts = request_.count(http::field::host);
        if (hosts != 1)
            return error_reply(http::status::bad_request, hosts ? "the request has " + std::to_string(hosts) +
                                                                      " Host headers; one names the server"
                                                              : "the request has no Host header");
        const auto host = request_[http::field::host];
        const std::string& own = server_.hosts.front();
        if (!server_.own_host(std::string_view(host.data(), host.size())))
            return error_reply(http::status::misdirected_request,
                               "Host \"" + std::string(host) + "\" is not this panel's: it answers to " + own +
                                   " and " + server_.hosts.back() + " only");
        if (request_.method() == http::verb::get || request_.method() == http::verb::head) return {};
        const auto origins = request_.equal_range(http::field::origin);
        for (auto field = origins.first; field != origins.second; ++field) {
            const auto origin = field->value();
            if (!server_.own_origin(std::string_view(origin.data(), origin.size())))
                return error_reply(http::status::forbidden, "a page of \"" + std::string(origin) +
                                                                "\" may not drive the panel; only its own (http://" +
                                                                own + ") may");
        }
        return {};
    }

    void handle() {
        // Before anything else reads the request.
        if (std::optional<Reply> refused = refusal()) return send(std::move(*refused));
        const std::string_view target(request_.target().data(), request_.target().size());
        const size_t question = target.find('?');
        const std::string_view path = target.substr(0, question);
        const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
        const bool has_query = question != std::string_view::npos;
        const http::verb method = request_.method();

        if (const PageFile* file = page_file(path)) {
            if (method != http::verb::get)
                return send_not_allowed(path, "GET");
            if (has_query) return send(error_reply(http::status::bad_request, std::string(path) + " takes no query"));
            return send({.type = file->content_type,
                         .body = std::make_shared<const std::string>(reinterpret_cast<const char*>(file->data),
                                                                     file->size)});
        }
        const RouteEntry* route = nullptr;
        for (const RouteEntry& r : ROUTES)
            if (r.path == path) route = &r;
        if (!route) return send(error_reply(http::status::not_found, "no such path: " + std::string(path)));
        if (method != route->method) return send_not_allowed(path, route->method == http::verb::get ? "GET" : "POST");
        if (route->route != Route::Frame && has_query)
            return send(error_reply(http::status::bad_request, std::string(path) + " takes no query"));
        const auto type = request_[http::field::content_type];
        if (method == http::verb::post && !is_json(std::string_view(type.data(), type.size())))
            return send(error_reply(http::status::unsupported_media_type,
                                    std::string(path) + " takes a JSON body: Content-Type: application/json"));
        const std::string_view body = request_.body();
        auto bad = [&](const std::string& reason) { send(error_reply(http::status::bad_request, reason)); };
        route_ = route->route;
        if (server_.stopped) return send(route_ == Route::Quit ? quit_reply() : stopped_reply(*server_.stopped));

        switch (route->route) {
        case Route::State:
            return on_loop([recorder = server_.recorder](LiveLoop& loop) {
                return json_reply(http::status::ok, live_api::state_json(loop, recorder));
            });
        case Route::Stats:
            return on_loop([](LiveLoop& loop) { return json_reply(http::status::ok, live_api::timings_json(loop)); });
        case Route::Png: {
            auto png = server_.png();
            if (!png) return send(frame_reply(nullptr));
            return send({.type = "image/png", .body = png});
        }
        case Route::Frame: {
            uint64_t after = 0;
            if (!frame_query(query, after))
                return bad("/frame takes ?after=N, N a frame number from 0 to " + std::to_string(MAX_FRAME_NUMBER));
            // A number this run has not reached is another run's: the frame at once.
            if (server_.frame && server_.frame->number != after) return send(frame_reply(server_.frame, after));
            state_ = State::Waiting;
            after_ = after;
            wait_.expires_after(FRAME_WAIT);
            wait_.async_wait([self = shared_from_this()](error_code ec) {
                if (!ec && self->state_ == State::Waiting) self->send(frame_reply(self->server_.frame));
            });
            return;
        }
        case Route::Variable: {
            StepValue set;
            if (std::string e = live_api::read_step_body(kind_of(Op::Set), body, set); !e.empty()) return bad(e);
            return on_loop([set, recorder = server_.recorder](LiveLoop& loop) {
                const SetValue& v = std::get<SetValue>(set);
                loop.panel().set_variable(uint32_t(v.id), v.value);
                if (auto failed = record(recorder, loop, Op::Set, set)) return *failed;
                return json_reply(http::status::ok, live_api::value_json(kind_of(Op::Set), set));
            });
        }
        case Route::Named: {
            StepValue write;
            if (std::string e = live_api::read_step_body(kind_of(Op::Var), body, write); !e.empty()) return bad(e);
            return on_loop([write, recorder = server_.recorder](LiveLoop& loop) {
                Panel& panel = loop.panel();
                const NamedValue& v = std::get<NamedValue>(write);
                if (!panel.host().named(v.name))
                    return error_reply(http::status::not_found, "no variable named \"" + v.name + "\" is registered");
                if (!panel.write_named(v.name, int32_t(uint32_t(v.value))))
                    return error_reply(http::status::conflict,
                                       "variable \"" + v.name + "\" is not 4 bytes of writable memory");
                if (auto failed = record(recorder, loop, Op::Var, write)) return *failed;
                return json_reply(http::status::ok, live_api::value_json(kind_of(Op::Var), write));
            });
        }
        case Route::Click: {
            StepValue at;
            if (std::string e = live_api::read_step_body(kind_of(Op::Click), body, at); !e.empty()) return bad(e);
            return on_loop([at, recorder = server_.recorder, arrived = live_ticks()](LiveLoop& loop) {
                const Click& c = std::get<Click>(at);
                PanelClick click;
                if (Result s = loop.click(int(c.x), int(c.y), &click, arrived); !s)
                    return error_reply(http::status::internal_server_error, s.error);
                if (auto failed = record(recorder, loop, Op::Click, at)) return *failed;
                return json_reply(http::status::ok, live_api::click_json(c, click, loop.frame()->number));
            });
        }
        case Route::Snapshot:
            if (std::string e = live_api::read_nothing(body); !e.empty()) return bad(e);
            if (!server_.recorder)
                return send(error_reply(http::status::conflict,
                                        "not recording: a snapshot goes into the file of --record FILE"));
            return on_loop([recorder = server_.recorder](LiveLoop& loop) {
                // The picture drawn now, as the replay's expect-png draws it.
                if (Result s = loop.redraw(); !s) return error_reply(http::status::internal_server_error, s.error);
                std::string picture;
                if (Result s = recorder->snapshot(loop.updates(), loop.panel().picture(), loop.panel().host(), picture);
                    !s)
                    return error_reply(http::status::internal_server_error, s.error);
                return json_reply(http::status::ok, live_api::snapshot_json(recorder->snapshots(), picture));
            });
        case Route::Quit:
            if (std::string e = live_api::read_nothing(body); !e.empty()) return bad(e);
            on_loop([](LiveLoop& loop) {
                loop.stop();
                return quit_reply();
            });
            // Also from here: a loop stuck in a callback never runs the job,
            // and the stop is how whoever waits on it hears of the request.
            server_.loop.stop();
            return;
        }
    }

    // The action just taken, into the recording when there is one; a reply
    // when it could not be written.
    static std::optional<Reply> record(Recorder* recorder, LiveLoop& loop, Op op, const StepValue& value) {
        if (!recorder) return std::nullopt;
        if (Result s = recorder->record(loop.updates(), op, value); !s)
            return error_reply(http::status::internal_server_error, s.error);
        return std::nullopt;
    }

    void send_not_allowed(std::string_view path, const char* allow) {
        Reply r = error_reply(http::status::method_not_allowed, std::string(path) + " takes " + allow);
        r.allow = allow;
        send(std::move(r));
    }

    tcp::socket socket_;
    LiveServer::Impl& server_;
    net::steady_timer deadline_;  // for the request being read or the reply being written
    net::steady_timer wait_;      // for a frame
    beast::flat_buffer buffer_{MAX_REQUEST};
    std::optional<http::request_parser<http::string_body>> parser_;
    size_t taken_ = 0;  // of the request being read, what the parser has taken
    http::request<http::string_body> request_;
    http::response<http::span_body<const char>> response_;
    Reply reply_;  // owns the bytes response_ points at while they are written
    State state_ = State::Reading;
    Route route_ = Route::State;  // of the request being answered
    bool keep_alive_ = false;
    bool head_ = false;
    uint64_t after_ = 0;
};

void LiveServer::Impl::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (closing) return;
        if (!ec) {
            auto session = std::make_shared<Session>(std::move(socket), *this);
            std::erase_if(sessions, [](const std::weak_ptr<Session>& s) { return s.expired(); });
            sessions.push_back(session);
            session->start();
        }
        accept();
    });
}

void LiveServer::Impl::take_frame(std::shared_ptr<const LiveFrame> f) {
    if (frame && f->number <= frame->number) return;
    frame = std::move(f);
    for (const auto& weak : sessions)
        if (auto s = weak.lock()) s->offer(frame);
}

std::shared_ptr<const std::string> LiveServer::Impl::png() {
    if (!frame) return nullptr;
    if (png_cache && png_frame == frame->number) return png_cache;
    auto bytes = std::make_shared<const std::string>(png_bytes(frame->width, frame->height, frame->rgba.data()));
    if (bytes->empty()) return nullptr;
    png_cache = std::move(bytes);
    png_frame = frame->number;
    return png_cache;
}

void LiveServer::Impl::halt(std::string why) {
    if (stopped) return;
    stopped = std::move(why);
    for (const auto& weak : sessions)
        if (auto s = weak.lock()) s->halted(*stopped);
}

void LiveServer::Impl::shutdown() {
    closing = true;
    error_code ec;
    acceptor.close(ec);
    // A reply being written gets a moment to finish; its session closes after it.
    for (const auto& weak : sessions)
        if (auto s = weak.lock()) s->finish();
}

LiveServer::LiveServer(LiveLoop& loop, Recorder* recorder) : impl_(std::make_unique<Impl>(loop, recorder)) {}

LiveServer::~LiveServer() { stop(); }

uint16_t LiveServer::port() const { return impl_->port; }

Result LiveServer::start(uint16_t port) {
    Impl& s = *impl_;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    error_code ec;
    // No SO_REUSEADDR: on Windows it would let two servers share the port.
    if (s.acceptor.open(endpoint.protocol(), ec); ec) return {"cannot open a socket: " + socket_error(ec)};
    if (s.acceptor.bind(endpoint, ec); ec) return {"cannot listen on " + where + ": " + socket_error(ec)};
    if (s.acceptor.listen(net::socket_base::max_listen_connections, ec); ec)
        return {"cannot listen on " + where + ": " + socket_error(ec)};
    s.port = s.acceptor.local_endpoint(ec).port();
    const std::string port_part = s.port == 80 ? "" : ":" + std::to_string(s.port);
    s.hosts = {"127.0.0.1" + port_part, "localhost" + port_part};
    s.accept();
    std::promise<void> ended;
    s.ended = ended.get_future();
    s.thread = std::thread([&s, ended = std::move(ended)]() mutable {
        s.ioc.run();
        ended.set_value();
    });
    return {};
}

void LiveServer::publish(std::shared_ptr<const LiveFrame> frame) {
    if (!impl_->hand_over(frame)) return;  // it went with a reply
    net::post(impl_->ioc, [s = impl_.get(), f = std::move(frame)]() mutable { s->take_frame(std::move(f)); });
}

void LiveServer::halt(std::string why) {
    net::post(impl_->ioc, [s = impl_.get(), w = std::move(why)]() mutable { s->halt(std::move(w)); });
}

void LiveServer::stop() {
    Impl& s = *impl_;
    if (!s.thread.joinable()) return;
    net::post(s.ioc, [&s] { s.shutdown(); });
    // Replies still being written get a moment; a client that reads none of
    // its reply does not hold the host up.
    if (s.ended.wait_for(std::chrono::seconds(3)) != std::future_status::ready) s.ioc.stop();
    s.thread.join();
}

}  // namespace panelhost
