// The live panel's loop with the fixture modules: what other threads hand it
// runs on the loop's own thread, in the order handed over, and nothing after
// it stops; a click is drawn at once, between updates; key events are counted
// over the whole run, however few the host's log holds; frames are numbered
// only when the picture changes; a failing callback ends the loop with its
// error.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixture_layout.h"
#include "fixture_support.h"
#include "live/live_loop.h"

using namespace panelhost;

namespace {

constexpr int FAST = 1000;  // steps a second: the tests wait for steps, not for time

class LiveLoopTest : public ::testing::Test {
protected:
    void open(const char* config) {
        Status s = panel.open({.config = std::string(LIVE_TEST_DIR) + "/" + config, .gauge_folders = {FIXTURE_DIR}});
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
    Status s = loop.run();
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
            Status s = loop.click(30, 16, &click);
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
    Status s = loop.run();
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
    Status s = loop.run();
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(frames.size(), 2u) << "one frame for the first picture, one for the turned needle";
    EXPECT_EQ(frames[0]->number, 1u);
    EXPECT_EQ(frames[1]->number, 2u);
    EXPECT_EQ(frames[1]->updates, steps_at_change + 1) << "not drawn by the first update after the change";
    EXPECT_EQ(frames[0]->width, 200);
    EXPECT_EQ(frames[0]->height, 120);
    EXPECT_EQ(frames[0]->rgba.size(), 200u * 120 * 4);
    EXPECT_NE(frames[0]->rgba, frames[1]->rgba);
    EXPECT_EQ(loop.frame(), frames[1]);
}

TEST_F(LiveLoopTest, FailingCallbackEndsTheLoopWithItsError) {
    open("failing_panel.cfg");
    LiveLoop loop(panel, FAST);
    bool ran = false;
    Status s = loop.run();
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
