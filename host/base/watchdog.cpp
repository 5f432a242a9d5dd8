// The watchdog's thread looks at the calls running every tenth of the limit.
// A call is timed from the first look that finds it running, so it has run
// at least as long as the line says; the calls themselves read no clock and
// only link themselves in and out under the lock, a few nanoseconds each.
#include "base/watchdog.h"

#include <windows.h>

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

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

class Watchdog::Hold {
public:
    explicit Hold(Watchdog& w) : lock_(reinterpret_cast<PSRWLOCK>(&w.lock_)) { AcquireSRWLockExclusive(lock_); }
    ~Hold() {
        if (lock_) ReleaseSRWLockExclusive(lock_);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void release() {
        ReleaseSRWLockExclusive(lock_);
        lock_ = nullptr;
    }

private:
    PSRWLOCK lock_;
};

// Holding the lock, which it lets go while it waits.
void Watchdog::wait(milliseconds span) {
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&wake_), reinterpret_cast<PSRWLOCK>(&lock_),
                              span.count() ? DWORD(span.count()) : INFINITE, 0);
}

void Watchdog::wake_all() { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&wake_)); }

Watchdog::Watchdog(milliseconds limit, Handler stuck) : limit_(limit), stuck_(std::move(stuck)) {
    thread_ = std::thread([this] { watch(); });
    // Running before anything is timed: a new thread first waits for the
    // loader's lock (DLLs are told of it), which a module's DllMain, timed
    // here, holds while it runs.
    const Hold hold(*this);
    while (!running_) wait(milliseconds(0));
    active.store(this, std::memory_order_release);
}

Watchdog::~Watchdog() {
    active.store(nullptr, std::memory_order_release);
    {
        const Hold hold(*this);
        closing_ = true;
    }
    wake_all();
    thread_.join();
}

void Watchdog::hurry(milliseconds grace) {
    {
        const Hold hold(*this);
        const Clock::time_point now = Clock::now();
        if (!hurried_ || grace < grace_) grace_ = grace;
        if (!hurried_) hurried_at_ = now;
        hurried_ = true;
        // Running since before now, whether looked at yet or not.
        for (WatchedCall* c = innermost_; c; c = c->outer_)
            if (c->seen_ == Clock::time_point{}) c->seen_ = now;
    }
    wake_all();
}

void Watchdog::calm() {
    const Hold hold(*this);
    hurried_ = false;
}

void Watchdog::before_end(Handler first) {
    const Hold hold(*this);
    first_ = std::move(first);
}

void Watchdog::wait_for_the_end() {
    for (;;) Sleep(INFINITE);
}

bool Watchdog::enter(WatchedCall& call) {
    Hold hold(*this);
    if (fired_) {
        if (call.after_ == WatchedCall::AfterTheEnd::Skip) return false;
        hold.release();
        wait_for_the_end();
    }
    call.outer_ = innermost_;
    innermost_ = &call;
    return true;
}

// The call out of the list wherever it stands in it: calls on other threads
// (the loader's, as threads come and go) may have entered after it.
void Watchdog::unlink(WatchedCall& call) {
    for (WatchedCall** at = &innermost_; *at; at = &(*at)->outer_)
        if (*at == &call) {
            *at = call.outer_;
            return;
        }
}

void Watchdog::leave(WatchedCall& call) {
    Hold hold(*this);
    if (fired_ && call.after_ == WatchedCall::AfterTheEnd::Wait) {
        hold.release();
        wait_for_the_end();
    }
    unlink(call);
}

void Watchdog::watch() {
    Hold hold(*this);
    running_ = true;
    wake_all();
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
            // The innermost call of the same thread: where it waits.
            WatchedCall* inner = innermost_;
            while (inner->thread_ != stuck->thread_) inner = inner->outer_;
            if (stuck != inner) line += "; it is in " + name_of(inner->site_);
            const Handler first = first_;
            hold.release();
            if (first) first(line);
            stuck_(line);
            return;
        }
        milliseconds every{0};
        if (limit_.count() > 0) every = look_every(limit_);
        if (hurried_) every = every.count() ? std::min(every, look_every(grace_)) : look_every(grace_);
        wait(every);
    }
}

WatchedCall::WatchedCall(const CallSite& site, AfterTheEnd after)
    : watchdog_(active.load(std::memory_order_acquire)),
      site_(site),
      after_(after),
      thread_(GetCurrentThreadId()) {
    if (watchdog_ && !watchdog_->enter(*this)) {
        watchdog_ = nullptr;
        skipped_ = true;
    }
}

WatchedCall::~WatchedCall() {
    if (watchdog_) watchdog_->leave(*this);
}

}  // namespace panelhost
