// The airspeed gauge drawn by the panel host: each needle's tip must sit on
// the dial's own mark for the speed, and the OFF flag must follow variable 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dial_measure.h"
#include "fixture_support.h"
#include "picture_check.h"

using namespace panelhost;

namespace {

using dial::angle_between;

// The gauge drawn alone at its own size: the needles turn about (145, 147).
constexpr dial::DialView VIEW{.cx = 145.0, .cy = 147.0};

class AirspeedGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        gauge = fixture::load_installed(host, AIRSPEED_MODULE);
        ASSERT_NE(gauge, nullptr);
        dial = gauge->header->element_list[0];
        flag = dial->next_list[0];
        red = flag->next_list[0];
        white = red->next_list[0];
        ASSERT_EQ(white->next_list, nullptr);
        host.set_variable(1, 1.0);  // power on: no flag over the marks
    }

    Picture draw() {
        EXPECT_TRUE(host.update(*gauge).ok());
        EXPECT_TRUE(host.draw(*gauge).ok());
        return host.frame(*gauge);
    }

    // The marks lie half a degree a knot, 119 to 126 pixels out.
    static double mark_angle(const Picture& dial_only, double knots) {
        int found = 0;
        const double angle = dial::mark_angle(dial_only, VIEW, knots / 2.0, 119, 126, found);
        EXPECT_GT(found, 3) << "no mark found at " << knots << " knots";
        return angle;
    }

    PanelHost host;
    Gauge* gauge = nullptr;
    ElementHeader *dial = nullptr, *flag = nullptr, *red = nullptr, *white = nullptr;
};

struct NeedleCase {
    const char* needle;
    uint32_t var_id;
    double scale;  // variable value per knot
    double reach;  // tip distance from the centre, pixels
};

TEST_F(AirspeedGeometry, NeedleTipsLieOnTheMarks) {
    const NeedleCase needles[] = {{"white", 61, 1.0, 120.0}, {"red", 63, 128.0, 116.0}};
    red->image_flags |= IMAGE_HIDDEN;
    white->image_flags |= IMAGE_HIDDEN;
    const Picture dial_only = draw();

    for (const NeedleCase& n : needles) {
        ElementHeader* shown = n.var_id == 61 ? white : red;
        for (double knots : {0.0, 250.0, 400.0, 650.0}) {
            SCOPED_TRACE(std::string(n.needle) + " needle at " + std::to_string(knots) + " knots");
            shown->image_flags &= ~IMAGE_HIDDEN;
            host.set_variable(n.var_id, knots * n.scale);
            const Picture with = draw();
            shown->image_flags |= IMAGE_HIDDEN;
            host.set_variable(n.var_id, 0);

            double angle = 0, radius = 0;
            dial::needle_tip(with, dial_only, VIEW, 0, angle, radius);
            ASSERT_GT(radius, 0) << "needle not drawn";
            const double mark = mark_angle(dial_only, knots);
            std::printf("%s needle at %3.0f knots: tip %6.2f deg at %5.1f px, mark %6.2f deg\n", n.needle, knots,
                        angle, radius, mark);
            EXPECT_NEAR(radius, n.reach, 2.5);
            EXPECT_NEAR(angle_between(angle, mark), 0.0, 1.0)
                << "tip at " << angle << " degrees";
        }
    }
}

// Out-of-range speeds stay on the scale's ends.
TEST_F(AirspeedGeometry, NeedlesStopAtTheEndsOfTheScale) {
    red->image_flags |= IMAGE_HIDDEN;
    host.set_variable(61, 650.0);
    const Picture at_max = draw();
    host.set_variable(61, 5000.0);
    EXPECT_TRUE(picture_check::same_pixels(draw(), at_max));
    host.set_variable(61, 0.0);
    const Picture at_zero = draw();
    host.set_variable(61, -40.0);
    EXPECT_TRUE(picture_check::same_pixels(draw(), at_zero));
    host.set_variable(61, std::nan(""));
    EXPECT_TRUE(picture_check::same_pixels(draw(), at_zero));
}

// The flag's state 0 (the power off) is the OFF flag, 8195; its state 1 the
// module's blank flag, 8198, which shows the dial but for its few opaque
// pixels.
TEST_F(AirspeedGeometry, OffFlagFollowsVariableOne) {
    red->image_flags |= IMAGE_HIDDEN;
    white->image_flags |= IMAGE_HIDDEN;
    std::string error;
    auto flag_art = load_bitmap_resource(gauge->module->handle, 8195, error);
    ASSERT_NE(flag_art, nullptr) << error;
    auto blank_art = load_bitmap_resource(gauge->module->handle, 8198, error);
    ASSERT_NE(blank_art, nullptr) << error;
    auto dial_art = load_bitmap_resource(gauge->module->handle, 4096, error);
    ASSERT_NE(dial_art, nullptr) << error;

    // Where the OFF flag's pixels show, the frame must match the image
    // shown over the dial.
    auto count_matches = [&](const Picture& frame, const Picture& shown) {
        int matches = 0, total = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 68; ++x) {
                if (!flag_art->picture.opaque(x, y)) continue;
                ++total;
                const uint32_t want = shown.opaque(x, y) ? shown.pixel(x, y) : dial_art->picture.pixel(20 + x, 66 + y);
                matches += frame.pixel(20 + x, 66 + y) == want;
            }
        return std::make_pair(matches, total);
    };

    for (double power : {0.0, -3.0, 1.0, 28.0, 0.0}) {
        host.set_variable(1, power);
        const Picture frame = draw();
        const Picture& shown = power > 0 ? blank_art->picture : flag_art->picture;
        auto [matches, total] = count_matches(frame, shown);
        SCOPED_TRACE("variable 1 = " + std::to_string(power));
        ASSERT_GT(total, 1000);
        EXPECT_EQ(matches, total);
    }
}

}  // namespace
