// One client's connection to the live panel, over Boost.Beast: reads one
// request at a time, every part of it bounded and within its time limits,
// hands it on as a Request record, and writes the Reply it is given, then
// reads the next while the client keeps the connection. A reply may come
// later: from the loop's thread (held), or with a frame (waiting).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "live/http_exchange.h"
#include "live/live_api.h"

namespace panelhost {

inline constexpr size_t MAX_HEADER = 8192;
// The whole request, start line to the end of the body or trailer: the
// header, the body, and room for a chunked body's sizes, extensions and
// trailer fields, which no other limit counts.
inline constexpr size_t MAX_REQUEST = MAX_HEADER + live_api::MAX_BODY + 1024;

// An error's words without the full stop and line break some systems add.
std::string message_of(const boost::system::error_code& ec);

class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Respond = std::function<void(Connection&, Request)>;
    using IfHalted = std::function<Reply(const std::string& why)>;
    using OnFrame = std::function<std::optional<Reply>(const std::shared_ptr<const LiveFrame>&)>;

    // `respond` answers each request read, through send(), hold() or wait();
    // `closing` is the server's: once set, no connection is kept for another request.
    Connection(boost::asio::ip::tcp::socket socket, Respond respond, const bool& closing);

    void start();

    // Writes `reply` (its header alone to a HEAD request).
    void send(Reply reply);
    // The reply comes from elsewhere (send(), while held()); if the panel
    // stops first, halted() answers with `if_halted`.
    void hold(IfHalted if_halted);
    bool held() const { return state_ == State::Held; }
    // The reply is the first that `on_frame` makes of a frame offered, or
    // `at_limit`'s once `limit` is up; if the panel stops first, `if_halted`.
    void wait(std::chrono::steady_clock::duration limit, OnFrame on_frame, std::function<Reply()> at_limit,
              IfHalted if_halted);

    void offer(const std::shared_ptr<const LiveFrame>& frame);  // to a waiting connection
    void halted(const std::string& why);                        // the panel has stopped: what waits is answered
    void finish();  // the server is closing: a reply being written gets a moment, nothing else
    void close();

private:
    enum class State { Reading, Held, Waiting, Writing, Lingering, Closed };

    void expire_after(std::chrono::steady_clock::duration time);
    void read();
    void read_some();
    void on_read(boost::system::error_code ec);
    void on_write(boost::system::error_code ec);
    void linger();
    void drain();

    boost::asio::ip::tcp::socket socket_;
    Respond respond_;
    const bool& closing_;
    boost::asio::steady_timer deadline_;  // for the request being read or the reply being written
    boost::asio::steady_timer wait_;      // for a frame
    boost::beast::flat_buffer buffer_{MAX_REQUEST};
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    size_t taken_ = 0;  // of the request being read, what the parser has taken
    boost::beast::http::response<boost::beast::http::span_body<const char>> response_;
    Reply reply_;  // owns the bytes response_ points at while they are written
    State state_ = State::Reading;
    IfHalted if_halted_;
    OnFrame on_frame_;
    bool keep_alive_ = false;
    bool head_ = false;
    bool linger_ = false;  // the reply refuses a request not read to its end
    size_t drained_ = 0;   // what the client sent after it, read and dropped
};

}  // namespace panelhost
