// Click hit-testing against the frame fixture's registered mouse list.
#include <gtest/gtest.h>

#include "fixture_support.h"

using namespace panelhost;
using namespace fixture;

namespace {

TEST(Clicks, FirstRegisteredClickAreaContainingThePixelRunsItsCallback) {
    PanelHost host;
    Gauge* gauge = load_installed(host, FRAME_FIXTURE);
    ASSERT_NE(gauge, nullptr);

    // A: x 10..29, y 5..14. B: x 20..39, y 10..19, listed after A.
    enum Hit { NONE, A, B };
    const struct {
        int32_t x, y;
        Hit hit;
    } cases[] = {
        {10, 5, A},  {29, 14, A}, {15, 8, A},  {25, 12, A},  // edges, inside, and where A overlaps B
        {9, 5, NONE}, {10, 4, NONE}, {30, 5, NONE}, {12, 15, NONE},
        {30, 12, B}, {39, 19, B}, {20, 15, B},
        {40, 19, NONE}, {39, 20, NONE}, {-1, -1, NONE}, {1000, 1000, NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        host.clear_log();
        ClickResult result;
        Result s = host.click(*gauge, c.x, c.y, &result);
        ASSERT_TRUE(s.ok()) << s.error;
        EXPECT_EQ(result.hit, c.hit != NONE);
        if (c.hit == NONE) {
            EXPECT_TRUE(host.key_events().empty());
            continue;
        }
        // The callback got the pixel as its two arguments and its result came back.
        const uint32_t x_code = c.hit == A ? CLICK_A_X : CLICK_B_X;
        const uint32_t y_code = c.hit == A ? CLICK_A_Y : CLICK_B_Y;
        ASSERT_EQ(host.key_events().size(), 2u);
        EXPECT_EQ(host.key_events()[0].event, x_code);
        EXPECT_EQ(host.key_events()[0].parameter, uint32_t(c.x));
        EXPECT_EQ(host.key_events()[1].event, y_code);
        EXPECT_EQ(host.key_events()[1].parameter, uint32_t(c.y));
        EXPECT_EQ(result.result, c.hit == A ? CLICK_A_RESULT : CLICK_B_RESULT);
        ASSERT_NE(result.rect, nullptr);
        EXPECT_EQ(result.rect->rect_type, MOUSE_CLICK_AREA);
        // Calls made from the mouse callback are logged as the gauge's.
        EXPECT_EQ(host.calls()[0].caller, gauge->header);
    }
}

TEST(Clicks, OnlyWhileTheListIsRegistered) {
    PanelHost host;
    Gauge* gauge = load(host, FRAME_FIXTURE);
    ASSERT_NE(gauge, nullptr);
    ClickResult result;
    ASSERT_TRUE(host.click(*gauge, 15, 8, &result).ok());
    EXPECT_FALSE(result.hit) << "before install";

    ASSERT_TRUE(host.install(*gauge).ok());
    ASSERT_TRUE(host.click(*gauge, 15, 8, &result).ok());
    EXPECT_TRUE(result.hit);

    ASSERT_TRUE(host.kill(*gauge).ok());
    host.clear_log();
    ASSERT_TRUE(host.click(*gauge, 15, 8, &result).ok());
    EXPECT_FALSE(result.hit) << "after kill";
    EXPECT_TRUE(host.key_events().empty());

    ASSERT_TRUE(host.install(*gauge).ok());
    ASSERT_TRUE(host.click(*gauge, 15, 8, &result).ok());
    EXPECT_TRUE(result.hit) << "installed again";
}

TEST(Clicks, AListWithoutEndRecordIsRefusedAtInstall) {
    PanelHost host;
    Gauge* gauge = load(host, FRAME_FIXTURE);
    ASSERT_NE(gauge, nullptr);
    // Find the fixture's mouse list through a first install, then break its end record.
    ASSERT_TRUE(host.install(*gauge).ok());
    auto* rects = reinterpret_cast<MouseRect*>(host.calls()[1].args[0]);
    ASSERT_TRUE(host.kill(*gauge).ok());
    rects[4].rect_type = 7;
    Result s = host.install(*gauge);
    rects[4].rect_type = MOUSE_LIST_END;
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error.find("unknown type 7"), std::string::npos) << s.error;
}

}  // namespace
