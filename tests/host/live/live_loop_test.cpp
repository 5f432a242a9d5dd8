// The live panel's loop with the fixture modules: what other threads hand it
// runs on the loop's own thread, in the order handed over, and nothing after
// it stops; a click is drawn at once, between updates; key events are counted
// over the whole run, however few the host's log holds; frames are numbered
// only when the picture changes; a failing callback ends the loop with its
// error.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fixture_layout.h"
#include "fixture_support.h"
#include "live/live_loop.h"
#include "picture_check.h"

using namespace panelhost;

namespace {

constexpr int FAST = 1000;  // steps a second: the tests wait for steps, not for time

class LiveLoopTest : public ::testing::Test {
protected:
    void open(const char* config) {
        Result s = panel.open({.config = std::string(LIVE_TEST_DIR) + "/" + config, .gauge_folders = {FIXTURE_DIR}});
        ASSERT_TRUE(s.ok()) << s.error;
    }

    // Runs `check` on the loop's thread after each step until it returns true.
    static void after_steps(LiveLoop& loop, std::function<bool()> check) {
        auto again = std::make_shared<std::function<void()>>();
        *again = [&loop, check, again] {
            if (!check()) loop.post(*again);
        };
        loop.post(*again);
    }

    // A log of two key events: the loop must count them as they come.
    Panel panel{HostOptions{.key_event_limit = 2}};
};

TEST_F(LiveLoopTest, JobsFromOtherThreadsRunOnTheLoopsThreadInOrder) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    const DWORD loop_thread = GetCurrentThreadId();
    std::vector<int> order;
    std::vector<DWORD> threads;
    bool ran_after_stop = false;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            loop.post([&, i] {
                order.push_back(i);
                threads.push_back(GetCurrentThreadId());
            });
        loop.post([&] { loop.stop(); });
    });
    Result s = loop.run();
    poster.join();
    loop.post([&] { ran_after_stop = true; });
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], loop_thread) << "job " << i;
    }
    EXPECT_FALSE(ran_after_stop);
}

TEST_F(LiveLoopTest, ClickIsDrawnAtOnceAndItsKeyEventsAllCounted) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    // Click area A sends its two key events with the gauge pixel's x and y;
    // panel pixel (30, 16) is the frame fixture's (15, 8) at twice its size.
    bool checked = false;
    after_steps(loop, [&] {
        if (loop.timings().steps < 3) return false;
        for (int i = 0; i < 3; ++i) {
            const uint64_t updates = loop.updates(), draws = loop.timings().draws;
            PanelClick click;
            Result s = loop.click(30, 16, &click);
            EXPECT_TRUE(s.ok()) << s.error;
            EXPECT_NE(click.gauge, nullptr);
            EXPECT_EQ(click.result.result, fixture::CLICK_A_RESULT);
            EXPECT_EQ(loop.updates(), updates) << "the click waited for an update";
            EXPECT_EQ(loop.timings().draws, draws + 1) << "the click was not drawn at once";
        }
        checked = true;
        return true;
    });
    after_steps(loop, [&] {
        if (!checked || loop.timings().steps < 20) return false;
        loop.stop();
        return true;
    });
    Result s = loop.run();
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_TRUE(checked);
    const PanelState state = loop.state();
    ASSERT_EQ(state.key_events.size(), 2u);
    EXPECT_EQ(state.key_events[0].event, fixture::CLICK_A_X);
    EXPECT_EQ(state.key_events[0].parameter, 15u);
    EXPECT_EQ(state.key_events[0].count, 3u);
    EXPECT_EQ(state.key_events[1].event, fixture::CLICK_A_Y);
    EXPECT_EQ(state.key_events[1].parameter, 8u);
    EXPECT_EQ(state.key_events[1].count, 3u);
}

TEST_F(LiveLoopTest, FramesAreNumberedOnlyWhenThePictureChanges) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    std::vector<std::shared_ptr<const LiveFrame>> frames;
    loop.on_frame = [&](std::shared_ptr<const LiveFrame> f) { frames.push_back(std::move(f)); };
    uint64_t steps_at_change = 0;
    after_steps(loop, [&] {
        if (loop.timings().steps < 10) return false;
        steps_at_change = loop.timings().steps;
        loop.panel().set_variable(fixture::NEEDLE_VAR, 90);  // the needle turns a quarter
        return true;
    });
    after_steps(loop, [&] {
        if (!steps_at_change || loop.timings().steps < steps_at_change + 10) return false;
        loop.stop();
        return true;
    });
    Result s = loop.run();
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(frames.size(), 2u) << "one frame for the first picture, one for the turned needle";
    EXPECT_EQ(frames[0]->number, 1u);
    EXPECT_EQ(frames[1]->number, 2u);
    EXPECT_EQ(frames[1]->updates, steps_at_change + 1) << "not drawn by the first update after the change";
    EXPECT_EQ(frames[0]->width, 200);
    EXPECT_EQ(frames[0]->height, 120);
    EXPECT_EQ(frames[0]->rgba.size(), 200u * 120 * 4);
    EXPECT_TRUE(frames[0]->rgba != frames[1]->rgba) << "the turned needle drew the same picture";
    EXPECT_EQ(loop.frame(), frames[1]);
}

// Frames come from buffers the loop takes back once nobody holds them, each
// brought up to date where the pictures since have changed: every frame is
// the panel's picture as it was drawn, and carries rectangles holding what
// differs from the frame before, with their pixels: painted over that frame
// they make this one, each is no wider or higher than its change (a
// differing pixel on each of its four edges), and all together they hold a
// few times the pixels that differ, not the box around them all.
TEST_F(LiveLoopTest, EachFrameIsThePictureAndCarriesWhatChangedSinceTheOneBefore) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    std::shared_ptr<const LiveFrame> previous;
    std::set<const LiveFrame*> buffers;
    int frames = 0;
    size_t most_rects = 0;
    loop.on_frame = [&](std::shared_ptr<const LiveFrame> f) {
        ++frames;
        buffers.insert(f.get());
        const Picture& p = loop.panel().picture();
        ASSERT_TRUE(picture_check::same_pixels(f->width, f->height, f->rgba, p.rgba)) << "frame " << f->number;
        size_t area = 0;
        for (const PanelRect& r : f->changes) area += size_t(r.width) * r.height;
        ASSERT_EQ(f->change_rgba.size(), area * 4);
        if (!previous) {
            ASSERT_EQ(f->changes.size(), 1u);
            const PanelRect& r = f->changes[0];
            EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(0, 0, f->width, f->height))
                << "the first frame changes everything";
            previous = f;
            return;
        }
        ASSERT_EQ(f->number, previous->number + 1);
        most_rects = std::max(most_rects, f->changes.size());
        auto differs = [&](int x, int y) {
            const size_t at = (size_t(y) * f->width + x) * 4;
            return previous->rgba.compare(at, 4, f->rgba, at, 4) != 0;
        };
        std::string painted = previous->rgba;
        size_t from = 0;
        for (const PanelRect& r : f->changes) {
            for (int y = 0; y < r.height; ++y)
                memcpy(&painted[(size_t(r.y + y) * f->width + r.x) * 4], &f->change_rgba[from + size_t(y) * r.width * 4],
                       size_t(r.width) * 4);
            from += size_t(r.width) * r.height * 4;
            auto any = [&](bool row, int at) {
                for (int i = 0; i < (row ? r.width : r.height); ++i)
                    if (row ? differs(r.x + i, at) : differs(at, r.y + i)) return true;
                return false;
            };
            EXPECT_TRUE(any(true, r.y) && any(true, r.y + r.height - 1) && any(false, r.x) &&
                        any(false, r.x + r.width - 1))
                << "frame " << f->number << ": a rectangle is larger than its change";
        }
        ASSERT_TRUE(picture_check::same_pixels(f->width, f->height, painted, f->rgba))
            << "frame " << f->number << ": the rectangles do not make the picture";
        size_t differing = 0;
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->width; ++x) differing += differs(x, y);
        // At most RECT_WASTE times their spans' pixels (row_spans_test), and
        // spans join differing pixels up to RowSpans::GAP apart.
        EXPECT_LE(area, size_t(RECT_WASTE + 1) * differing)
            << "frame " << f->number << ": " << area << " pixels sent for " << differing << " that differ";
        previous = f;  // the one before goes back to the loop
    };
    int step = 0;
    uint64_t seen = 0;
    after_steps(loop, [&] {
        if (loop.timings().steps == seen) return false;
        seen = loop.timings().steps;
        loop.panel().set_variable(fixture::NEEDLE_VAR, (step * 37) % 181);
        loop.panel().set_variable(fixture::ICON_VAR, (step / 5) % 3);
        if (++step < 60) return false;
        loop.stop();
        return true;
    });
    Result s = loop.run();
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_GT(frames, 40);
    EXPECT_GT(most_rects, 1u) << "the needle and the icon apart made no two rectangles";
    EXPECT_LE(buffers.size(), 3u) << "frames are not taken back";
}

TEST_F(LiveLoopTest, FailingCallbackEndsTheLoopWithItsError) {
    open("failing_panel.cfg");
    LiveLoop loop(panel, FAST);
    bool ran = false;
    Result s = loop.run();
    loop.post([&] { ran = true; });
    EXPECT_NE(s.error.find("root list's address instead of its root element"), std::string::npos) << s.error;
    EXPECT_FALSE(ran);
}

// A declared variable (the `variable` step) has the range and label its
// declaration gives, whatever its readers show, and is listed even when no
// gauge reads it; the others the span their readers show, an icon's states
// whole numbers.
TEST_F(LiveLoopTest, StateGivesEachVariableItsDeclaredRangeElseTheSpanItsReadersShow) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    panel.set_variable(fixture::NEEDLE_VAR, 45);
    panel.declare_variable({fixture::NEEDLE_VAR, -10, 1000, "needle, tenths"});
    panel.declare_variable({42, -5, 5, ""});
    const PanelState state = loop.state();
    // The icon's two states, the needle's declaration, the one no gauge
    // reads, and the partner's one-image light, which tells no values apart.
    const struct {
        uint32_t id;
        double value, low, high;
        const char* label;
        bool declared, states;
    } want[] = {{fixture::ICON_VAR, 0, 0, 1, "", false, true},
                {fixture::NEEDLE_VAR, 45, -10, 1000, "needle, tenths", true, false},
                {42, 0, -5, 5, "", true, false},
                {fixture::PARTNER_VAR, 0, 0, 0, "", false, true}};
    ASSERT_EQ(state.variables.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].id);
        const PanelState::Variable& v = state.variables[i];
        EXPECT_EQ(v.id, want[i].id);
        EXPECT_EQ(v.value, want[i].value);
        EXPECT_EQ(std::tie(v.low, v.high), std::tie(want[i].low, want[i].high));
        EXPECT_EQ(v.label, want[i].label);
        EXPECT_EQ(v.declared, want[i].declared);
        EXPECT_EQ(v.states, want[i].states);
    }
}

// Paused, the loop makes no steps however long it runs; each step_paused()
// makes exactly one; resumed, the steps come again.
TEST_F(LiveLoopTest, PausedTheLoopHoldsItsUpdatesAndEachStepMakesOne) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    std::vector<uint64_t> seen;
    loop.post([&] {
        loop.pause();
        seen.push_back(loop.updates());
    });
    // The loop's count, read on its thread.
    auto updates = [&] {
        std::promise<uint64_t> read;
        loop.post([&] { read.set_value(loop.updates()); });
        return read.get_future().get();
    };
    std::thread other([&] {
        Sleep(100);  // a hundred steps' time at the rate
        loop.post([&] {
            seen.push_back(loop.updates());
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(loop.step_paused().ok());
            seen.push_back(loop.updates());
            EXPECT_TRUE(loop.paused());
            loop.resume();
        });
        // Resumed: ten steps more, however long a busy machine takes to make
        // them (at the rate, 10 ms).
        const uint64_t resumed = updates();
        for (int waited_ms = 0; updates() <= resumed + 10 && waited_ms < 10000; waited_ms += 10) Sleep(10);
        loop.post([&] {
            seen.push_back(loop.updates());
            loop.stop();
        });
    });
    const Result s = loop.run();
    other.join();
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], seen[0]) << "the paused loop made steps";
    EXPECT_EQ(seen[2], seen[1] + 3);
    EXPECT_GT(seen[3], seen[2] + 10) << "resumed, the loop made too few steps";
}

// Watched, the host's call log is kept by gauge: each gauge's last step and
// the last click it took; unwatched it is kept no longer.
TEST_F(LiveLoopTest, WatchedCallsAreKeptByGaugeForItsLastStepAndItsLastClick) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    std::vector<WatchedCalls> watched;
    size_t log_after = SIZE_MAX;
    loop.post([&] {
        loop.watch_calls(0.05);  // 50 updates at the rate
        PanelClick click;
        EXPECT_TRUE(loop.click(30, 16, &click).ok());  // click area A, drawn at twice its size
        EXPECT_TRUE(loop.step().ok());
        watched = loop.watched_calls();
        while (loop.watching_calls()) EXPECT_TRUE(loop.step().ok());
        // The watch over, a click's calls go into no log.
        EXPECT_TRUE(panel.click(30, 16).ok());
        log_after = panel.host().calls().size();
        loop.stop();
    });
    ASSERT_TRUE(loop.run().ok());
    ASSERT_EQ(watched.size(), 2u);
    auto services = [](const GaugeCalls& c) {
        std::vector<std::string> out;
        for (const ServiceCall& call : c.calls) out.push_back(call.service);
        return out;
    };
    const GaugeCalls& click = watched[0].click;
    ASSERT_TRUE(click.made);
    EXPECT_EQ(std::tie(click.x, click.y), std::make_tuple(15, 8));
    ASSERT_EQ(click.calls.size(), 2u);
    EXPECT_EQ(services(click), (std::vector<std::string>{"trigger_key_event", "trigger_key_event"}));
    EXPECT_EQ(click.calls[0].args, (std::vector<uint32_t>{fixture::CLICK_A_X, 15}));
    EXPECT_EQ(click.calls[1].args, (std::vector<uint32_t>{fixture::CLICK_A_Y, 8}));
    EXPECT_FALSE(watched[1].click.made) << "the partner took no click";
    for (const WatchedCalls& w : watched) {
        ASSERT_TRUE(w.step.made);
        const std::vector<std::string> step = services(w.step);
        EXPECT_EQ(step.front(), "element_list_update");
        EXPECT_EQ(step.back(), "element_list_plot");
    }
    EXPECT_EQ(log_after, 0u) << "the host still keeps its call log after the watch";
}

}  // namespace
