#include "live/live_loop.h"

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <utility>

namespace panelhost {

int64_t live_ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

namespace {

int64_t ticks() { return live_ticks(); }

// The system timer at a millisecond while the loop runs, as timeBeginPeriod(1)
// sets it, through ntdll's own call: WINMM, loaded for that alone, brings its
// timer thread and the sound drivers' libraries, whose ends at the process's
// exit raced Wine's end of the threads (a fault after the run, 1 in 600).
class MillisecondTimer {
public:
    MillisecondTimer() {
        set_ = set_resolution() && set_resolution()(TENTH_MICROSECONDS_PER_MS, TRUE, &current_) >= 0;
    }
    ~MillisecondTimer() {
        if (set_) set_resolution()(TENTH_MICROSECONDS_PER_MS, FALSE, &current_);
    }
    MillisecondTimer(const MillisecondTimer&) = delete;
    MillisecondTimer& operator=(const MillisecondTimer&) = delete;

private:
    using SetResolution = LONG(NTAPI*)(ULONG resolution, BOOLEAN set, ULONG* current);
    static constexpr ULONG TENTH_MICROSECONDS_PER_MS = 10000;
    static SetResolution set_resolution() {
        static const SetResolution call = [] {
            HMODULE ntdll = GetModuleHandleA("ntdll.dll");
            return ntdll ? reinterpret_cast<SetResolution>(
                               reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetTimerResolution")))
                         : nullptr;
        }();
        return call;
    }
    bool set_ = false;
    ULONG current_ = 0;
};

double seconds_per_count() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1.0 / double(f.QuadPart);
}

// Times the calls made through it, adding each to a sum in seconds.
class Stopwatch {
public:
    Stopwatch() : unit_(seconds_per_count()) {}
    template <typename F>
    auto operator()(double& sum, F&& f) {
        const int64_t start = ticks();
        auto result = f();
        sum += double(ticks() - start) * unit_;
        return result;
    }

private:
    double unit_;
};

}  // namespace

LiveLoop::LiveLoop(Panel& panel, int rate_hz)
    : panel_(panel), rate_(std::max(1, rate_hz)), wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

LiveLoop::~LiveLoop() {
    if (wake_) CloseHandle(wake_);
}

void LiveLoop::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    SetEvent(wake_);
}

void LiveLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    SetEvent(wake_);
    if (on_stop) on_stop();
}

void LiveLoop::fail(const Result& s) {
    if (error_.ok()) error_ = s;
    stop();
}

// The jobs waiting when the loop woke; those they post wait for the next
// wake, so a job that posts itself again does not hold off the steps. Once
// stopped, every job posted before stop() runs.
bool LiveLoop::run_jobs() {
    for (bool ran = false;; ran = true) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (jobs_.empty() || (ran && !stopping_)) return !stopping_;
            batch.swap(jobs_);
        }
        for (auto& job : batch) {
            if (!error_.ok()) return false;  // no gauge code after a failed callback
            job();
            count_key_events();
            hand_over();
        }
    }
}

// Key events leave the host's log as they come, counted: the log holds only
// the latest few (HostOptions), and a live panel runs for hours.
void LiveLoop::count_key_events() {
    for (const KeyEvent& k : panel_.host().key_events()) ++key_events_[{k.event, k.parameter}];
    panel_.host().clear_log();
}

PanelState LiveLoop::state() {
    count_key_events();
    PanelState state = panel_.state();
    state.key_events.clear();
    for (const auto& [key, n] : key_events_) state.key_events.push_back({key.first, key.second, n});
    return state;
}

namespace {

// The rectangle `r` of the straight picture `p` into `out`, at its place in a
// picture of p's size.
void copy_in_place(const Picture& p, const PanelRect& r, char* out) {
    for (int y = 0; y < r.height; ++y) {
        const size_t at = (size_t(r.y + y) * p.width + r.x) * 4;
        memcpy(out + at, p.rgba.data() + at, size_t(r.width) * 4);
    }
}

// The same alone, rows top down, at `out`; returns past its end.
char* copy_alone(const Picture& p, const PanelRect& r, char* out) {
    for (int y = 0; y < r.height; ++y, out += size_t(r.width) * 4)
        memcpy(out, p.rgba.data() + (size_t(r.y + y) * p.width + r.x) * 4, size_t(r.width) * 4);
    return out;
}

PanelRect hull(const PanelRect& a, const PanelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

}  // namespace

void LiveLoop::bring_up_to_date(LiveFrame& f) const {
    const Picture& p = panel_.picture();
    bool kept = f.number != 0 && f.number <= newest_change_ && newest_change_ - f.number < KEPT_CHANGES;
    for (uint64_t n = f.number + 1; kept && n <= newest_change_; ++n) kept = changes_[n % KEPT_CHANGES].number == n;
    if (!kept) {
        f.rgba.assign(reinterpret_cast<const char*>(p.rgba.data()), p.rgba.size());
        return;
    }
    for (uint64_t n = f.number + 1; n <= newest_change_; ++n)
        for (const PanelRect& r : changes_[n % KEPT_CHANGES].rects) copy_in_place(p, r, f.rgba.data());
}

void LiveLoop::take_picture() {
    // A picture the panel did not make again is the one already compared.
    const uint64_t version = panel_.picture_version();
    if (frame_ && version == published_version_) return;
    const Picture& p = panel_.picture();
    const bool same_size = frame_ && frame_->width == p.width && frame_->height == p.height;
    // Following the frame before, only where the panel changed it can it differ.
    const bool follows = same_size && version == published_version_ + 1;
    published_version_ = version;
    const uint64_t number = frame_ ? frame_->number + 1 : 1;
    Change& change = next_change_;
    if (follows) {
        find_changes(reinterpret_cast<const uint8_t*>(frame_->rgba.data()), p.rgba.data(), p.width,
                     panel_.picture_change(), differ_);
        if (differ_.empty()) return;
        rectangles_of(differ_, change.rects, rect_work_);
    } else {
        if (same_size && memcmp(frame_->rgba.data(), p.rgba.data(), p.rgba.size()) == 0) return;
        change.rects.assign(1, PanelRect{0, 0, p.width, p.height});
    }
    change.number = number;
    // Into the ring; the entry it replaces, KEPT_CHANGES frames old, keeps
    // its room for the next. A picture of another size starts the ring anew.
    std::swap(changes_[number % KEPT_CHANGES], next_change_);
    newest_change_ = number;
    if (!same_size)
        for (Change& c : changes_) c.number = c.number == number ? number : 0;
    const std::vector<PanelRect>& rects = changes_[number % KEPT_CHANGES].rects;
    std::shared_ptr<LiveFrame> f = frames_.take();
    if (f->width != p.width || f->height != p.height || f->rgba.size() != p.rgba.size()) f->number = 0;
    bring_up_to_date(*f);

    f->number = number;
    f->updates = updates_;
    f->width = p.width;
    f->height = p.height;
    f->changes = rects;
    size_t pixels = 0;
    f->change = {};
    for (const PanelRect& r : f->changes) {
        pixels += size_t(r.width) * r.height;
        f->change = hull(f->change, r);
    }
    f->change_rgba.resize(pixels * 4);
    char* out = f->change_rgba.data();
    for (const PanelRect& r : f->changes) out = copy_alone(p, r, out);
    frame_ = std::move(f);
    unsent_ = true;
}

// After the job or step that drew it, so that a job answering a request can
// hand the frame over with its answer, in one wake of the other thread.
void LiveLoop::hand_over() {
    if (!unsent_) return;
    unsent_ = false;
    if (on_frame) on_frame(frame_);
}

void LiveLoop::watch_calls(double seconds) {
    if (!watching_calls()) {
        panel_.host().set_call_log_limit(DEFAULT_LOG_LIMIT);
        watched_.assign(panel_.gauges().size(), {});
    }
    watch_until_ = std::max(watch_until_, updates_ + uint64_t(std::max(1.0, seconds * rate_)));
}

void LiveLoop::keep_calls(GaugeCalls WatchedCalls::*part, const PlacedGauge* only) {
    const auto& gauges = panel_.gauges();
    for (size_t i = 0; i < gauges.size() && i < watched_.size(); ++i) {
        if (only && only != &gauges[i]) continue;
        GaugeCalls& kept = watched_[i].*part;
        kept = {.made = true, .update = updates_};
        for (const ServiceCall& c : panel_.host().calls())
            if (c.caller == gauges[i].gauge->header) kept.calls.push_back(c);
    }
}

Result LiveLoop::step_paused() {
    pause();
    Result s = step();
    if (!s) fail(s);
    return s;
}

Result LiveLoop::step() {
    Stopwatch time;
    LiveTimings& t = timings_;
    t.gauge_draw_s.resize(panel_.gauges().size());
    // The watch ends after the step that reaches its update.
    const bool watching = watching_calls();
    if (watching) panel_.host().clear_log();
    Result stepped = time(t.step_s, [&]() -> Result {
        if (Result s = time(t.update_s, [&] { return panel_.update(); }); !s) return s;
        ++updates_;
        // The gauges' sounds are placed by the updates, as a scenario places them.
        panel_.host().sound().advance_update(1000.0 / rate_);
        // Each gauge's draw timed, and the window picture.
        const size_t gauges = t.gauge_draw_s.size();
        if (Result s = panel_.draw([&](size_t part, const std::function<Result()>& body) {
                return time(part < gauges ? t.gauge_draw_s[part] : t.compose_s, body);
            });
            !s)
            return s;
        ++t.steps;
        ++t.draws;
        time(t.publish_s, [&] {
            take_picture();
            hand_over();
            return 0;
        });
        if (watching) keep_calls(&WatchedCalls::step);
        count_key_events();
        return {};
    });
    if (watching && !watching_calls()) panel_.host().set_call_log_limit(0);
    return stepped;
}

Result LiveLoop::click(int x, int y, PanelClick* result, int64_t arrived) {
    const double unit = seconds_per_count();
    LiveTimings::Clicks& t = timings_.clicks;
    const int64_t taken = ticks();
    const bool watching = watching_calls();
    if (watching) panel_.host().clear_log();
    PanelClick clicked_at;
    if (!result) result = &clicked_at;
    Result s = panel_.click(x, y, result);
    if (const size_t i = result->gauge ? size_t(result->gauge - panel_.gauges().data()) : SIZE_MAX;
        watching && i < watched_.size()) {
        keep_calls(&WatchedCalls::click, result->gauge);
        watched_[i].click.x = result->gauge_x;
        watched_[i].click.y = result->gauge_y;
    }
    count_key_events();
    const int64_t clicked = ticks();
    ++timings_.draws;
    if (s) s = panel_.draw();
    const int64_t drawn = ticks();
    if (s) take_picture();
    if (!s) return fail(s), s;
    ++t.count;
    if (arrived) t.waited_s += double(taken - arrived) * unit;
    t.clicked_s += double(clicked - taken) * unit;
    t.drawn_s += double(drawn - clicked) * unit;
    t.framed_s += double(ticks() - drawn) * unit;
    return s;
}

Result LiveLoop::redraw() {
    ++timings_.draws;
    Result s = panel_.draw();
    if (s) take_picture();
    if (!s) fail(s);
    return s;
}

Result LiveLoop::run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return {"the live panel is already running"};
        running_ = true;
    }
    // Waits of a millisecond or so, not the system's default tick, so the
    // steps keep their rate on Windows too.
    const MillisecondTimer timer;
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    const int64_t period = std::max<int64_t>(1, f.QuadPart / rate_);
    int64_t next = ticks();
    while (run_jobs()) {
        if (paused_) {
            // Nothing to step: a job or stop() wakes it.
            WaitForSingleObject(wake_, INFINITE);
            next = ticks();
            continue;
        }
        const int64_t t = ticks();
        if (t >= next) {
            if (Result s = step(); !s) {
                fail(s);
                break;
            }
            // Steps missed while a callback ran long are dropped, not made up.
            next += period;
            if (next <= t) next = t + period;
            continue;
        }
        const int64_t wait_ms = ((next - t) * 1000 + f.QuadPart - 1) / f.QuadPart;
        WaitForSingleObject(wake_, DWORD(std::max<int64_t>(wait_ms, 1)));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    running_ = false;
    return error_;
}

}  // namespace panelhost
