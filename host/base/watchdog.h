// The watchdog: a call into a gauge that has not returned after a time limit
// is named in one line, as the stack check names it, and handed to a handler
// that ends the process. A gauge callback runs on the host's own thread and
// that thread cannot be stopped safely, so once a call is judged stuck the
// host goes no further: a call that returns after that, and any call made
// after it, waits there for the process to end.
//
//   Watchdog watchdog(std::chrono::seconds(5), [](const std::string& line) {
//       fprintf(stderr, "%s\n", line.c_str());
//       TerminateProcess(GetCurrentProcess(), exit_code(Exit::Stuck));
//   });
//   { WatchedCall watched(site); ... }  // the call, timed while the watchdog lives
//
// It sits in base, below every layer that runs a module's code: the module
// layer's thunk times its calls here, and the layers that run a panel own the
// watchdog and its thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace panelhost {

// Names a call for the watchdog's line, e.g. `gauge "X": needle 8192:
// value_callback`. `name(a, b, c)` runs only when the call has not returned
// in time, on the watchdog's thread while the call still runs, so it may read
// what a, b and c point at.
struct CallSite {
    std::string (*name)(const void* a, const void* b, const void* c) = nullptr;
    const void* a = nullptr;
    const void* b = nullptr;
    const void* c = nullptr;
};

class WatchedCall;

class Watchdog {
public:
    // The handler gets "NAME has not returned after 5 s" on the watchdog's
    // own thread, once, and must end the process.
    using Handler = std::function<void(const std::string& line)>;

    // Times every WatchedCall made while it lives, on any thread;
    // one that has run `limit` is stuck (zero: no limit, only hurry()). One
    // watchdog at a time.
    Watchdog(std::chrono::milliseconds limit, Handler stuck);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    std::chrono::milliseconds limit() const { return limit_; }

    // Any thread: the host has been asked to stop, so a call still running
    // `grace` from now (or `grace` after it starts) is stuck too: "NAME has
    // not returned 2 s after the host was asked to stop". calm() takes the
    // limit alone again.
    void hurry(std::chrono::milliseconds grace);
    void calm();

    // While set, `first` runs before the handler, on the same thread, for
    // what must be done while the process still runs (answering a browser).
    void before_end(Handler first);

private:
    friend class WatchedCall;
    bool enter(WatchedCall& call);  // false: skipped
    void leave(WatchedCall& call);
    void unlink(WatchedCall& call);
    void watch();  // the watchdog's thread
    [[noreturn]] static void wait_for_the_end();

    const std::chrono::milliseconds limit_;
    const Handler stuck_;
    // Windows' own lock and condition variable (SRWLOCK, CONDITION_VARIABLE:
    // a pointer each, zero to start): a call the loader makes holds its lock
    // while it enters and leaves, and the C++ library's timed wait, which
    // this thread makes holding the lock, takes the loader's lock under Wine.
    struct Word {
        void* p = nullptr;
    };
    Word lock_, wake_;
    class Hold;
    void wait(std::chrono::milliseconds span);  // zero: until woken
    void wake_all();
    WatchedCall* innermost_ = nullptr;  // the calls running on every thread, the latest first through `outer_`
    Handler first_;
    bool hurried_ = false;
    std::chrono::milliseconds grace_{0};
    std::chrono::steady_clock::time_point hurried_at_;
    bool running_ = false;  // its thread has started
    bool fired_ = false;
    bool closing_ = false;
    std::thread thread_;
};

// One call into a gauge, timed by the watchdog (if there is one) from its
// construction to its destruction, on the stack of the thread making it.
class WatchedCall {
public:
    // Once a call has been judged stuck, a call made later waits for the
    // end (Wait), or is not to be made at all (Skip: skipped() says so), and
    // one that returns late goes on: for the calls the loader makes under
    // its own lock as threads come and go, which the host's end needs.
    enum class AfterTheEnd { Wait, Skip };
    explicit WatchedCall(const CallSite& site, AfterTheEnd after = AfterTheEnd::Wait);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

    bool skipped() const { return skipped_; }

private:
    friend class Watchdog;
    Watchdog* watchdog_;
    const CallSite& site_;
    const AfterTheEnd after_;
    // The thread's Windows id: the loader calls a module on threads the C++
    // library did not start, as they end.
    const unsigned long thread_;  // a thread's calls nest: its innermost is the latest of them
    bool skipped_ = false;
    WatchedCall* outer_ = nullptr;
    std::chrono::steady_clock::time_point seen_{};  // when the watchdog first saw it running
};

}  // namespace panelhost
