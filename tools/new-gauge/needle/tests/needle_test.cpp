// @NAME@ drawn by the panel host: at every tenth of the scale the needle's
// tip must point where the scale says (@NAME@.h) and lie on the dial's mark
// there, and beyond the scale it must stay at the ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "@NAME@.h"
#include "dial_measure.h"
#include "fixture_support.h"

using namespace panelhost;

namespace {

// The needle turns about the centre of its pixel; the marks art.py draws lie
// from MARK_INNER to MARK_OUTER pixels out, read a pixel inside both ends.
constexpr dial::DialView VIEW{.cx = NEEDLE_SCALE.centre.x + 0.5, .cy = NEEDLE_SCALE.centre.y + 0.5};
constexpr double MARKS_FROM = MARK_INNER + 1, MARKS_TO = MARK_OUTER - 1;

class NeedleAngle : public ::testing::Test {
protected:
    void SetUp() override {
        gauge = fixture::load_installed(host, GAUGE_MODULE_FILE);
        ASSERT_NE(gauge, nullptr);
        EXPECT_TRUE(gauge->warnings.empty()) << gauge->warnings[0];
        needle = gauge->header->element_list[0]->next_list[0];
        ASSERT_EQ(needle->element_type, ELEMENT_NEEDLE);
    }

    Picture draw() {
        EXPECT_TRUE(host.update(*gauge).ok());
        EXPECT_TRUE(host.draw(*gauge).ok());
        return host.frame(*gauge);
    }

    Picture at(double value) {
        host.set_variable(NEEDLE_VAR, value);
        return draw();
    }

    PanelHost host;
    Gauge* gauge = nullptr;
    ElementHeader* needle = nullptr;
};

TEST_F(NeedleAngle, TipPointsAtTheScaleAndItsMark) {
    needle->image_flags |= IMAGE_HIDDEN;
    const Picture dial_only = draw();
    needle->image_flags &= ~IMAGE_HIDDEN;
    for (int tenth = 0; tenth <= 10; ++tenth) {
        const double value = NEEDLE_SCALE.low + (NEEDLE_SCALE.high - NEEDLE_SCALE.low) * tenth / 10;
        const double expected = std::fmod(NEEDLE_SCALE.start_degrees + NEEDLE_SCALE.sweep_degrees * tenth / 10, 360.0);
        SCOPED_TRACE("value " + std::to_string(value));
        double angle = 0, radius = 0;
        dial::needle_tip(at(value), dial_only, VIEW, 0, angle, radius);
        ASSERT_GT(radius, 0) << "needle not drawn";
        int found = 0;
        const double mark = dial::mark_angle(dial_only, VIEW, expected, MARKS_FROM, MARKS_TO, found);
        std::printf("value %8.3f: tip %6.2f deg at %5.1f px, scale %6.2f deg, mark %6.2f deg (%d px)\n", value, angle,
                    radius, expected, mark, found);
        EXPECT_GT(found, 3) << "no mark on the dial at " << expected << " degrees";
        EXPECT_NEAR(dial::angle_between(angle, expected), 0.0, 1.0) << "tip at " << angle << " degrees";
        EXPECT_NEAR(dial::angle_between(angle, mark), 0.0, 1.0) << "tip at " << angle << " degrees";
    }
}

TEST_F(NeedleAngle, StaysAtTheEndsBeyondTheScale) {
    const double span = NEEDLE_SCALE.high - NEEDLE_SCALE.low;
    const Picture at_high = at(NEEDLE_SCALE.high), at_low = at(NEEDLE_SCALE.low);
    EXPECT_EQ(at(NEEDLE_SCALE.high + span).rgba, at_high.rgba);
    EXPECT_EQ(at(NEEDLE_SCALE.low - span).rgba, at_low.rgba);
    EXPECT_EQ(at(std::nan("")).rgba, at_low.rgba);
}

}  // namespace
