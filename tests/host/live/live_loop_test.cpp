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
#include <set>
#include <string>
#include <thread>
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
// the panel's picture as it was drawn, and carries the smallest rectangle
// holding what differs from the frame before, with its pixels.
TEST_F(LiveLoopTest, EachFrameIsThePictureAndCarriesWhatChangedSinceTheOneBefore) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    std::shared_ptr<const LiveFrame> previous;
    std::set<const LiveFrame*> buffers;
    int frames = 0;
    loop.on_frame = [&](std::shared_ptr<const LiveFrame> f) {
        ++frames;
        buffers.insert(f.get());
        const Picture& p = loop.panel().picture();
        ASSERT_TRUE(picture_check::same_pixels(f->width, f->height, f->rgba, p.rgba)) << "frame " << f->number;
        const PanelRect& r = f->change;
        ASSERT_EQ(f->change_rgba.size(), size_t(r.width) * r.height * 4);
        if (!previous) {
            EXPECT_EQ((r.x, r.y, r.width, r.height), (0, 0, f->width, f->height)) << "the first frame changes everything";
            previous = f;
            return;
        }
        ASSERT_EQ(f->number, previous->number + 1);
        // The rectangle over the frame before is this frame, and no row or
        // column at its edges is the same in both.
        std::string painted = previous->rgba;
        for (int y = 0; y < r.height; ++y)
            memcpy(&painted[(size_t(r.y + y) * f->width + r.x) * 4], &f->change_rgba[size_t(y) * r.width * 4],
                   size_t(r.width) * 4);
        ASSERT_TRUE(picture_check::same_pixels(f->width, f->height, painted, f->rgba)) << "frame " << f->number;
        auto differs = [&](int x, int y) {
            const size_t at = (size_t(y) * f->width + x) * 4;
            return previous->rgba.compare(at, 4, f->rgba, at, 4) != 0;
        };
        auto any = [&](bool row, int at) {
            for (int i = 0; i < (row ? r.width : r.height); ++i)
                if (row ? differs(r.x + i, at) : differs(at, r.y + i)) return true;
            return false;
        };
        EXPECT_TRUE(any(true, r.y) && any(true, r.y + r.height - 1) && any(false, r.x) && any(false, r.x + r.width - 1))
            << "frame " << f->number << ": the rectangle is wider than the change";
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

TEST_F(LiveLoopTest, StateGivesEachVariableTheSpanItsReadersShow) {
    open("fixture_panel.cfg");
    LiveLoop loop(panel, FAST);
    panel.set_variable(fixture::NEEDLE_VAR, 45);
    const PanelState state = loop.state();
    // The icon's three states, the needle's calibration, and the partner's
    // one-image light, which tells no values apart.
    ASSERT_EQ(state.variables.size(), 3u);
    const struct {
        uint32_t id;
        double value, low, high;
    } want[] = {{fixture::ICON_VAR, 0, 0, 2}, {fixture::NEEDLE_VAR, 45, 0, 180}, {fixture::PARTNER_VAR, 0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(state.variables[i].id, want[i].id);
        EXPECT_EQ(state.variables[i].value, want[i].value);
        EXPECT_EQ(state.variables[i].low, want[i].low);
        EXPECT_EQ(state.variables[i].high, want[i].high);
    }
}

}  // namespace
