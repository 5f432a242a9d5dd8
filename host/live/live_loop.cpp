#include "live/live_loop.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>

namespace panelhost {

namespace {

int64_t ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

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

void LiveLoop::fail(const Status& s) {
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

void LiveLoop::take_picture() {
    // A picture the panel did not make again is the one already compared.
    if (frame_ && panel_.picture_version() == published_version_) return;
    published_version_ = panel_.picture_version();
    const Picture& p = panel_.picture();
    const size_t size = p.rgba.size();
    if (frame_ && frame_->width == p.width && frame_->height == p.height && frame_->rgba.size() == size &&
        std::equal(p.rgba.begin(), p.rgba.end(), frame_->rgba.begin(),
                   [](uint8_t a, char b) { return a == uint8_t(b); }))
        return;
    auto f = std::make_shared<LiveFrame>();
    f->number = frame_ ? frame_->number + 1 : 1;
    f->updates = updates_;
    f->width = p.width;
    f->height = p.height;
    f->rgba.assign(reinterpret_cast<const char*>(p.rgba.data()), size);
    frame_ = f;
    if (on_frame) on_frame(frame_);
}

Status LiveLoop::draw() {
    ++timings_.draws;
    if (Status s = panel_.draw(); !s) return s;
    take_picture();
    return {};
}

Status LiveLoop::step() {
    Stopwatch time;
    LiveTimings& t = timings_;
    t.gauge_draw_s.resize(panel_.gauges().size());
    return time(t.step_s, [&]() -> Status {
        if (Status s = time(t.update_s, [&] { return panel_.update(); }); !s) return s;
        ++updates_;
        // The gauges one by one, as Panel::draw() does, to time each.
        for (size_t i = 0; i < panel_.gauges().size(); ++i)
            if (Status s = time(t.gauge_draw_s[i], [&] { return panel_.host().draw(*panel_.gauges()[i].gauge); }); !s)
                return s;
        if (Status s = time(t.compose_s, [&] { return panel_.compose(); }); !s) return s;
        ++t.steps;
        ++t.draws;
        time(t.publish_s, [&] {
            take_picture();
            return 0;
        });
        count_key_events();
        return {};
    });
}

Status LiveLoop::click(int x, int y, PanelClick* result) {
    Status s = panel_.click(x, y, result);
    count_key_events();
    if (s) s = draw();
    if (!s) fail(s);
    return s;
}

Status LiveLoop::redraw() {
    Status s = draw();
    if (!s) fail(s);
    return s;
}

Status LiveLoop::run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return {"the live panel is already running"};
        running_ = true;
    }
    // Waits of a millisecond or so, not the system's default tick, so the
    // steps keep their rate on Windows too.
    timeBeginPeriod(1);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    const int64_t period = std::max<int64_t>(1, f.QuadPart / rate_);
    int64_t next = ticks();
    while (run_jobs()) {
        const int64_t t = ticks();
        if (t >= next) {
            if (Status s = step(); !s) {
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
    timeEndPeriod(1);
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    running_ = false;
    return error_;
}

}  // namespace panelhost
