// The panel live: one thread updates and draws the panel at the simulator's
// rate and, between steps, runs the jobs other threads hand it, so that every
// gauge callback runs on that one thread, one at a time, as the gauges expect.
//
//   LiveLoop loop(panel, 18);        // on the thread that opened the panel
//   loop.on_frame = [](std::shared_ptr<const LiveFrame> f) { ... };
//   other thread: loop.post([&] { loop.panel().set_variable(61, 250); });
//   Result s = loop.run();           // until stop() or a callback fails
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "live/frame_pool.h"
#include "panel/panel.h"

namespace panelhost {

// Where the loop's time goes, summed over every step since it started.
struct LiveTimings {
    uint64_t steps = 0;    // updates and draws at the rate
    uint64_t draws = 0;    // every draw, the steps' and those after a click
    double update_s = 0;   // the steps' updates, every gauge
    std::vector<double> gauge_draw_s;  // the steps' draw callbacks, by placed gauge
    double compose_s = 0;  // the steps' window pictures, scaling and laying over
    double publish_s = 0;  // the steps' comparisons with the last frame and copies
    double step_s = 0;     // the steps, whole
    // Each click's path, from its request read to its frame handed over.
    struct Clicks {
        uint64_t count = 0;
        double waited_s = 0;   // from the request read to the loop taking it up
        double clicked_s = 0;  // the gauge's mouse callback
        double drawn_s = 0;    // every gauge drawn, the window picture made
        double framed_s = 0;   // the frame compared and made
    } clicks;
};

// The service calls one gauge made in one of its callbacks, from the host's
// call log.
struct GaugeCalls {
    bool made = false;     // there was such a callback while the calls were watched
    uint64_t update = 0;   // the loop's update count when it ran
    int x = 0, y = 0;      // a click's point, in the gauge's pixels
    std::vector<ServiceCall> calls;
};

// Each placed gauge's calls of the last step (its update and draw) and of
// the last click it took.
struct WatchedCalls {
    GaugeCalls step, click;
};

// A moment on the clock the loop times with (QueryPerformanceCounter), the
// same on every thread.
int64_t live_ticks();

class LiveLoop {
public:
    LiveLoop(Panel& panel, int rate_hz);
    ~LiveLoop();
    LiveLoop(const LiveLoop&) = delete;
    LiveLoop& operator=(const LiveLoop&) = delete;

    // Any thread. `job` runs on the loop's thread, in the order posted, before
    // its next step; the loop wakes for it. Jobs posted after the loop has
    // stopped never run.
    void post(std::function<void()> job);
    // Any thread. run() returns once the jobs posted before have run.
    void stop();
    // Called by every stop(), on the caller's thread; set before run(). A
    // callback that never returns keeps run() from returning: this is how
    // whoever waits on the loop hears that it was asked to.
    std::function<void()> on_stop;

    // On the thread that opened the panel: steps it every 1/rate seconds and
    // runs the posted jobs between steps, until stop() or until a gauge
    // callback fails (that error is returned).
    Result run();

    // Called on the loop's thread with every new picture, the first included,
    // once the job or step that drew it is done.
    std::function<void(std::shared_ptr<const LiveFrame>)> on_frame;

    // The rest only on the loop's thread, from jobs.
    Panel& panel() { return panel_; }
    const Panel& panel() const { return panel_; }
    int rate() const { return rate_; }
    uint64_t updates() const { return updates_; }
    // Clicks the panel and draws it at once, between updates, as the
    // simulator draws between its updates, so the click shows without
    // waiting for the next step. A failing callback stops the loop.
    // `arrived` (live_ticks()), when given, is when the click's request came.
    Result click(int x, int y, PanelClick* result, int64_t arrived = 0);
    // Draws the panel at once, between updates, as after a click. A failing
    // callback stops the loop.
    Result redraw();
    std::shared_ptr<const LiveFrame> frame() const { return frame_; }
    // One step as run() makes them at the rate: update and draw every gauge,
    // the window picture, the frame.
    Result step();
    // Paused, run() makes no steps; requests are still served, and a click
    // is drawn at once as ever. step_paused() pauses and makes one step (a
    // failing callback stops the loop); resume() makes the next step now.
    void pause() { paused_ = true; }
    Result step_paused();
    void resume() { paused_ = false; }
    bool paused() const { return paused_; }

    // The host's call log, kept by gauge for its last step and its last click
    // from now until `seconds` of updates have passed (the loop keeps no log
    // otherwise, so that nobody watching costs nothing).
    void watch_calls(double seconds);
    bool watching_calls() const { return updates_ < watch_until_; }
    const std::vector<WatchedCalls>& watched_calls() const { return watched_; }
    // The panel's state, its key events counted over the whole run.
    PanelState state();
    const LiveTimings& timings() const { return timings_; }

private:
    void take_picture();  // numbers a changed picture, for hand_over()
    void hand_over();     // a picture not yet handed to on_frame, to it
    // Brings `f`, which holds frame f.number, up to the panel's picture:
    // what changed since is copied in, or the whole picture when the
    // changes kept do not reach back that far.
    void bring_up_to_date(LiveFrame& f) const;
    void count_key_events();
    // The calls in the host's log, into each gauge's `part` of watched_.
    void keep_calls(GaugeCalls WatchedCalls::*part, const PlacedGauge* only = nullptr);
    bool run_jobs();  // false once stopped
    void fail(const Result& s);

    Panel& panel_;
    const int rate_;
    void* wake_;  // auto-reset event: a job was posted, or stop()
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    bool running_ = false;

    Result error_;
    uint64_t updates_ = 0;
    std::shared_ptr<const LiveFrame> frame_;
    bool unsent_ = false;             // frame_ not yet handed to on_frame
    uint64_t published_version_ = 0;  // the panel's picture_version() when frame_ was last compared
    FramePool frames_;
    // The latest frames' changes, to bring a frame taken back up to date: a
    // ring whose entries keep their room.
    struct Change {
        uint64_t number = 0;
        std::vector<PanelRect> rects;
    };
    static constexpr size_t KEPT_CHANGES = 16;
    Change changes_[KEPT_CHANGES];
    Change next_change_;
    uint64_t newest_change_ = 0;  // the number of the newest kept; 0: none
    RowSpans differ_;
    RectWork rect_work_;
    std::map<std::pair<uint32_t, uint32_t>, size_t> key_events_;
    LiveTimings timings_;
    bool paused_ = false;
    uint64_t watch_until_ = 0;  // updates_ below which the call log is kept
    std::vector<WatchedCalls> watched_;
};

}  // namespace panelhost
