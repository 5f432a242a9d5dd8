// The live panel's HTTP server: Boost.Asio on one thread of its own,
// listening on 127.0.0.1 only. Each connection (http_connection.h) reads
// bounded requests within their time limits; the policy (request_policy.h)
// answers only requests made to this server by its own name, and changes
// only from its own page or no page; the route table (live_routes.h) answers
// the rest. What needs nothing of the panel (the page's files, frames) is
// answered here; everything that touches the panel or a gauge is handed to
// the loop (LiveLoop::post) and answered when the loop has done it.
#pragma once

#include <stdint.h>

#include <memory>

#include "live/live_loop.h"
#include "script/recorder.h"

namespace panelhost {

class LiveServer {
public:
    // With a recorder, every action a request takes is recorded, and POST
    // /snapshot takes a snapshot into it.
    explicit LiveServer(LiveLoop& loop, Recorder* recorder = nullptr);
    ~LiveServer();  // stop()
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and starts the thread.
    Result start(uint16_t port);
    uint16_t port() const;  // the port listened on, once started

    // On the loop's thread (its on_frame): the loop's newest picture, for
    // GET /frame and /panel.png, unless it went with a reply already.
    void publish(std::shared_ptr<const LiveFrame> frame);

    // Any thread: the panel has stopped for `why` (a callback failed or has
    // not returned). What waits for the loop is answered with it, and so is
    // every later request but the page's files and POST /quit.
    void halt(std::string why);

    // Stops listening, lets replies already being written finish, closes
    // every other connection and ends the thread.
    void stop();

    struct Impl;  // the sockets and sessions, in live_server.cpp

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace panelhost
