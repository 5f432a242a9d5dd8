#include "live/live_loop.h"

#include <windows.h>
#include <mmsystem.h>

#include <string.h>

#include <algorithm>

namespace panelhost {

int64_t live_ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

namespace {

int64_t ticks() { return live_ticks(); }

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

// The rectangle `r` of the straight picture `p` into `out` (`width` pixels a
// row), or alone, rows top down, when `out_width` is r's own width.
void copy_rect(const Picture& p, const PanelRect& r, char* out, int out_width) {
    const bool alone = out_width == r.width;
    for (int y = 0; y < r.height; ++y) {
        const size_t from = (size_t(r.y + y) * p.width + r.x) * 4;
        const size_t to = alone ? size_t(y) * r.width * 4 : (size_t(r.y + y) * out_width + r.x) * 4;
        memcpy(out + to, p.rgba.data() + from, size_t(r.width) * 4);
    }
}

PanelRect hull(const PanelRect& a, const PanelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

}  // namespace

// Everything that changed after frame `number` up to the current one, or
// the whole window when the changes kept no longer reach back that far.
PanelRect LiveLoop::changed_since(uint64_t number) const {
    const PanelRect whole{0, 0, panel_.picture().width, panel_.picture().height};
    if (number == 0 || changes_.empty() || changes_.front().first > number + 1) return whole;
    PanelRect r;
    for (const auto& [n, change] : changes_)
        if (n > number) r = hull(r, change);
    return r;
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
    PanelRect change{0, 0, p.width, p.height};
    if (follows) {
        find_changes(reinterpret_cast<const uint8_t*>(frame_->rgba.data()), p.rgba.data(), p.width,
                     panel_.picture_change(), differ_);
        change = differ_.bounds();
        if (change.empty()) return;
    } else if (same_size && memcmp(frame_->rgba.data(), p.rgba.data(), p.rgba.size()) == 0) {
        return;
    }
    const uint64_t number = frame_ ? frame_->number + 1 : 1;
    changes_.push_back({number, same_size ? change : PanelRect{0, 0, p.width, p.height}});
    if (changes_.size() > KEPT_CHANGES) changes_.pop_front();

    // A frame taken back holds an older picture: what changed since is put in.
    std::shared_ptr<LiveFrame> f = frames_.take();
    const size_t size = p.rgba.size();
    if (f->width != p.width || f->height != p.height || f->rgba.size() != size) {
        f->rgba.assign(reinterpret_cast<const char*>(p.rgba.data()), size);
    } else {
        const PanelRect stale = changed_since(f->number);
        if (!stale.empty()) copy_rect(p, stale, f->rgba.data(), p.width);
    }
    f->number = number;
    f->updates = updates_;
    f->width = p.width;
    f->height = p.height;
    f->change = changes_.back().second;
    f->change_rgba.resize(size_t(f->change.width) * f->change.height * 4);
    copy_rect(p, f->change, f->change_rgba.data(), f->change.width);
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

Result LiveLoop::step() {
    Stopwatch time;
    LiveTimings& t = timings_;
    t.gauge_draw_s.resize(panel_.gauges().size());
    return time(t.step_s, [&]() -> Result {
        if (Result s = time(t.update_s, [&] { return panel_.update(); }); !s) return s;
        ++updates_;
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
        count_key_events();
        return {};
    });
}

Result LiveLoop::click(int x, int y, PanelClick* result, int64_t arrived) {
    const double unit = seconds_per_count();
    LiveTimings::Clicks& t = timings_.clicks;
    const int64_t taken = ticks();
    Result s = panel_.click(x, y, result);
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
    timeBeginPeriod(1);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    const int64_t period = std::max<int64_t>(1, f.QuadPart / rate_);
    int64_t next = ticks();
    while (run_jobs()) {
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
    timeEndPeriod(1);
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    running_ = false;
    return error_;
}

}  // namespace panelhost
