// The watchdog's thread looks at the calls running every tenth of the limit.
// A call is timed from the first look that finds it running, so it has run
// at least as long as the line says; the calls themselves read no clock and
// only link themselves in and out under the lock, a few nanoseconds each.
#include "base/watchdog.h"

#include <algorithm>
#include <atomic>

namespace panelhost {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::atomic<Watchdog*> active{nullptr};

// 5000 ms -> "5 s", 1500 -> "1.5 s", 250 -> "0.25 s". In whole numbers: under
// Wine the C library's formatting of a float never returns on this thread
// while a module's DllMain, run under the loader's lock, does not return.
std::string seconds(milliseconds span) {
    const long long ms = span.count();
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return std::to_string(ms / 1000) + (fraction.empty() ? "" : "." + fraction) + " s";
}

std::string name_of(const CallSite& site) {
    return site.name ? site.name(site.a, site.b, site.c) : std::string("a gauge callback");
}

// How often to look: a tenth of the span, within 10 ms to half a second.
milliseconds look_every(milliseconds span) { return std::clamp(span / 10, milliseconds(10), milliseconds(500)); }

}  // namespace

Watchdog::Watchdog(milliseconds limit, Handler stuck) : limit_(limit), stuck_(std::move(stuck)) {
    thread_ = std::thread([this] { watch(); });
    // Running before anything is timed: a new thread first waits for the
    // loader's lock (DLLs are told of it), which a module's DllMain, timed
    // here, holds while it runs.
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return running_; });
    active.store(this, std::memory_order_release);
}

Watchdog::~Watchdog() {
    active.store(nullptr, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::hurry(milliseconds grace) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        if (!hurried_ || grace < grace_) grace_ = grace;
        if (!hurried_) hurried_at_ = now;
        hurried_ = true;
        // Running since before now, whether looked at yet or not.
        for (WatchedCall* c = innermost_; c; c = c->outer_)
            if (c->seen_ == Clock::time_point{}) c->seen_ = now;
    }
    wake_.notify_all();
}

void Watchdog::calm() {
    std::lock_guard<std::mutex> lock(mutex_);
    hurried_ = false;
}

void Watchdog::before_end(Handler first) {
    std::lock_guard<std::mutex> lock(mutex_);
    first_ = std::move(first);
}

void Watchdog::wait_for_the_end() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool Watchdog::enter(WatchedCall& call) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (fired_) {
        if (call.after_ == WatchedCall::AfterTheEnd::Skip) return false;
        lock.unlock();
        wait_for_the_end();
    }
    call.outer_ = innermost_;
    innermost_ = &call;
    return true;
}

void Watchdog::leave(WatchedCall& call) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (fired_) {
        if (call.after_ == WatchedCall::AfterTheEnd::Skip) return;
        lock.unlock();
        wait_for_the_end();
    }
    innermost_ = call.outer_;
}

void Watchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    running_ = true;
    wake_.notify_all();
    while (!closing_) {
        const Clock::time_point now = Clock::now();
        // The innermost call over its time: where the host waits.
        WatchedCall* stuck = nullptr;
        bool stopping = false;
        for (WatchedCall* c = innermost_; c; c = c->outer_) {
            if (c->seen_ == Clock::time_point{}) {
                c->seen_ = now;
            } else if (stuck) {
            } else if (limit_.count() > 0 && now - c->seen_ >= limit_) {
                stuck = c;
            } else if (hurried_ && now - std::max(c->seen_, hurried_at_) >= grace_) {
                stuck = c;
                stopping = true;
            }
        }
        if (stuck) {
            fired_ = true;
            std::string line = name_of(stuck->site_);
            line += stopping ? " has not returned " + seconds(grace_) + " after the host was asked to stop"
                             : " has not returned after " + seconds(limit_);
            if (stuck != innermost_) line += "; it is in " + name_of(innermost_->site_);
            const Handler first = first_;
            lock.unlock();
            if (first) first(line);
            stuck_(line);
            return;
        }
        milliseconds every{0};
        if (limit_.count() > 0) every = look_every(limit_);
        if (hurried_) every = every.count() ? std::min(every, look_every(grace_)) : look_every(grace_);
        if (every.count())
            wake_.wait_for(lock, every);
        else
            wake_.wait(lock);
    }
}

WatchedCall::WatchedCall(const CallSite& site, AfterTheEnd after)
    : watchdog_(active.load(std::memory_order_acquire)), site_(site), after_(after) {
    if (watchdog_ && !watchdog_->enter(*this)) {
        watchdog_ = nullptr;
        skipped_ = true;
    }
}

WatchedCall::~WatchedCall() {
    if (watchdog_) watchdog_->leave(*this);
}

}  // namespace panelhost
