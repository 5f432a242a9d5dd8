// The watchdog on host-side callees called through the thunk: a call that
// never returns is named once it has run the limit (the innermost, where
// calls nest), a long call within the limit passes, and a stop's grace
// judges what still runs after it until calm() takes the limit alone again.
// A call judged stuck never returns here, so each runs on a thread of its
// own, left asleep when the test ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "module/call_thunk.h"

using namespace panelhost;
using namespace std::chrono_literals;

namespace {

std::string named(const void* name, const void*, const void*) { return static_cast<const char*>(name); }

const CallSite OUTER{named, "outer"};
const CallSite INNER{named, "inner"};

void __stdcall never_returns() {
    for (;;) Sleep(INFINITE);
}
void __stdcall returns_after_300_ms() { Sleep(300); }
void __stdcall calls_one_that_never_returns() { call_gauge(reinterpret_cast<const void*>(never_returns), {}, INNER); }

template <typename F>
void call_on_a_thread(F* callee, const CallSite& site) {
    std::thread([callee, &site] { call_gauge(reinterpret_cast<const void*>(callee), {}, site); }).detach();
}

// What the watchdog's handler said, or "" if it said nothing within `wait`.
class Said {
public:
    Watchdog::Handler handler() {
        return [this](const std::string& line) { said_.set_value(line); };
    }
    std::string within(std::chrono::milliseconds wait) {
        return heard_.wait_for(wait) == std::future_status::ready ? heard_.get() : "";
    }

private:
    std::promise<std::string> said_;
    std::future<std::string> heard_ = said_.get_future();
};

TEST(Watchdog, NamesTheInnermostCallThatHasNotReturned) {
    {
        Said said;
        Watchdog watchdog(100ms, said.handler());
        call_on_a_thread(never_returns, OUTER);
        EXPECT_EQ(said.within(10s), "outer has not returned after 0.1 s");
    }
    {
        Said said;
        Watchdog watchdog(250ms, said.handler());
        call_on_a_thread(calls_one_that_never_returns, OUTER);
        const std::string line = said.within(10s);
        // A look between the two calls' starts would find the outer one out
        // of time first, still naming where the thread is.
        EXPECT_TRUE(line == "inner has not returned after 0.25 s" ||
                    line == "outer has not returned after 0.25 s; it is in inner")
            << line;
    }
}

TEST(Watchdog, ACallWithinTheLimitPasses) {
    Said said;
    {
        Watchdog watchdog(1s, said.handler());  // looks every 100 ms
        call_gauge(reinterpret_cast<const void*>(returns_after_300_ms), {}, OUTER);
    }
    EXPECT_EQ(said.within(0ms), "");
}

TEST(Watchdog, AStopsGraceJudgesWhatStillRunsUntilCalm) {
    {
        Said said;
        Watchdog watchdog(0ms, said.handler());  // no limit of its own
        watchdog.hurry(400ms);
        call_gauge(reinterpret_cast<const void*>(returns_after_300_ms), {}, OUTER);  // within the grace
        watchdog.calm();
        call_on_a_thread(never_returns, INNER);
        EXPECT_EQ(said.within(800ms), "") << "judged after calm(), without a limit or a stop";
        watchdog.hurry(100ms);
        EXPECT_EQ(said.within(10s), "inner has not returned 0.1 s after the host was asked to stop");
    }
}

// The loader calls a module's DllMain on every thread that starts or ends,
// so calls of two threads overlap and end in either order. A call that has
// ended is no longer the watchdog's, whatever was entered after it.
TEST(Watchdog, CallsOnTwoThreadsEndInEitherOrder) {
    Said said;
    Watchdog watchdog(0ms, said.handler());
    std::promise<void> first_in, second_in, first_out;
    std::thread first([&] {
        WatchedCall call(OUTER);
        first_in.set_value();
        second_in.get_future().wait();
    });  // ends while the second, entered after it, still runs
    first_in.get_future().wait();
    std::thread second([&] {
        WatchedCall call(INNER);
        second_in.set_value();
        first_out.get_future().wait();
    });
    first.join();
    first_out.set_value();
    second.join();
    // Nothing runs now: a stop's grace has nothing to judge.
    watchdog.hurry(50ms);
    EXPECT_EQ(said.within(500ms), "");
    watchdog.calm();
    // And a call that does not return, on the thread of another that ended
    // before it was made, is named alone.
    call_on_a_thread(never_returns, INNER);
    watchdog.hurry(50ms);
    EXPECT_EQ(said.within(10s), "inner has not returned 0.05 s after the host was asked to stop");
}

}  // namespace
