#include "live/live_server.h"

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "live/http_connection.h"
#include "live/live_routes.h"
#include "live/request_policy.h"

namespace panelhost {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

constexpr auto FRAME_WAIT = std::chrono::seconds(10);  // the longest GET /frame?after=N waits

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

struct LiveServer::Impl {
    Impl(LiveLoop& l, Recorder* r) : loop(l), recorder(r) {}

    void accept();
    // A request read: the policy first, then the route's answer.
    void respond(Connection& c, const Request& request);
    void run_on_loop(const std::shared_ptr<Connection>& c, std::function<Reply(LiveLoop&)> job);
    void take_frame(std::shared_ptr<const LiveFrame> f);  // on the server's thread
    void halt(std::string why);                          // on the server's thread
    // On the loop's thread: whether `f` is newer than every frame handed over
    // so far, and so now handed over.
    bool hand_over(const std::shared_ptr<const LiveFrame>& f) {
        if (!f || f->number <= handed) return false;
        handed = f->number;
        return true;
    }
    void shutdown();  // on the server's thread

    LiveLoop& loop;
    Recorder* const recorder;  // used on the loop's thread only
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    std::future<void> ended;
    uint16_t port = 0;
    std::optional<OwnNames> own;  // set before the thread starts
    uint64_t handed = 0;          // on the loop's thread: the newest frame handed to this thread

    // The rest only on the server's thread.
    bool closing = false;
    std::optional<std::string> stopped;  // why the panel has stopped
    ServedFrames frames;
    std::vector<std::weak_ptr<Connection>> connections;
};

void LiveServer::Impl::respond(Connection& c, const Request& request) {
    // Before anything else reads the request.
    if (std::optional<Reply> refused = refusal(request, *own)) return c.send(std::move(*refused));
    Routed routed = route_request(request, {.recorder = recorder, .frames = &frames}, stopped);
    Answer& a = routed.answer;
    const auto when_stopped = routed.route && routed.route->when_stopped ? routed.route->when_stopped : stopped_reply;
    auto if_halted = [when_stopped](const std::string& why) { return when_stopped(why); };
    if (a.now) return c.send(std::move(*a.now));
    if (a.frame_after) {
        const uint64_t after = *a.frame_after;
        return c.wait(
            FRAME_WAIT,
            [after, rects = a.frame_rects](const std::shared_ptr<const LiveFrame>& f) -> std::optional<Reply> {
                if (f && f->number != after) return frame_reply(f, after, rects);
                return std::nullopt;
            },
            [this] { return frame_reply(frames.frame()); }, if_halted);
    }
    c.hold(if_halted);
    run_on_loop(c.shared_from_this(), std::move(a.on_loop));
    if (a.stop_loop) loop.stop();
}

// Runs `job` on the loop's thread and sends what it returns. A frame the job
// drew (a click's) comes back with the reply, in the same wake of the
// server's thread, and goes to the clients waiting for it first.
void LiveServer::Impl::run_on_loop(const std::shared_ptr<Connection>& c, std::function<Reply(LiveLoop&)> job) {
    loop.post([this, c, job = std::move(job)] {
        Reply reply = job(loop);
        std::shared_ptr<const LiveFrame> frame = loop.frame();
        if (!hand_over(frame)) frame = nullptr;
        net::post(ioc, [this, c, r = std::move(reply), frame = std::move(frame)]() mutable {
            if (frame) take_frame(std::move(frame));
            // Unless the panel's stop has answered already.
            if (c->held()) c->send(std::move(r));
        });
    });
}

void LiveServer::Impl::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (closing) return;
        if (!ec) {
            auto c = std::make_shared<Connection>(
                std::move(socket), [this](Connection& c, Request r) { respond(c, r); }, closing);
            std::erase_if(connections, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
            connections.push_back(c);
            c->start();
        }
        accept();
    });
}

void LiveServer::Impl::take_frame(std::shared_ptr<const LiveFrame> f) {
    if (!frames.take(std::move(f))) return;
    for (const auto& weak : connections)
        if (auto c = weak.lock()) c->offer(frames.frame());
}

void LiveServer::Impl::halt(std::string why) {
    if (stopped) return;
    stopped = std::move(why);
    for (const auto& weak : connections)
        if (auto c = weak.lock()) c->halted(*stopped);
}

void LiveServer::Impl::shutdown() {
    closing = true;
    error_code ec;
    acceptor.close(ec);
    // A reply being written gets a moment to finish; its connection closes after it.
    for (const auto& weak : connections)
        if (auto c = weak.lock()) c->finish();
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
    s.own.emplace(s.port);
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
