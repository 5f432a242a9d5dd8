// Calibration tables turned into needle angles, on the airspeed dial's table:
// (144, 23) at 0, (102, 267) at 400, (73, 45) at 650 about (145, 147).
#include <math.h>

#include <gtest/gtest.h>

#include "drawing/needle_geometry.h"

using namespace panelhost;

namespace {

constexpr PanelPoint CENTRE{145, 147};
const NonlinearityPoint AIRSPEED[3] = {
    {144, 23, 0.0, 0.0},
    {102, 267, 400.0, 0.0},
    {73, 45, 650.0, 0.0},
};

double degrees(double rad) { return rad * 180.0 / 3.14159265358979323846; }

TEST(NeedleGeometry, PointAnglesAreClockwiseFromStraightUp) {
    const struct {
        int32_t x, y;
        double angle;
    } cases[] = {{145, 100, 0}, {200, 147, 90}, {145, 200, 180}, {100, 147, 270}, {195, 97, 45}, {95, 97, 315}};
    for (const auto& c : cases) EXPECT_NEAR(point_angle(CENTRE, c.x, c.y), c.angle, 1e-9) << c.x << "," << c.y;
}

TEST(NeedleGeometry, AirspeedTableSweepsClockwiseBetweenItsPoints) {
    const double a0 = 360.0 + degrees(atan2(-1.0, 124.0));  // 359.54
    const double a400 = 180.0 + degrees(atan2(43.0, 120.0));  // 199.71
    const double a650 = 360.0 + degrees(atan2(-72.0, 102.0));  // 324.78
    ASSERT_NEAR(a0, 359.5, 0.05);
    ASSERT_NEAR(a400, 199.7, 0.05);
    ASSERT_NEAR(a650, 324.8, 0.05);
    const double first_sweep = a400 + 360.0 - a0;  // +200.2, through 0, not -159.8
    const struct {
        double value;
        double angle;
    } cases[] = {
        {0, a0},
        {100, fmod(a0 + first_sweep / 4, 360)},
        {200, fmod(a0 + first_sweep / 2, 360)},
        {400, a400},
        {525, a400 + (a650 - a400) / 2},
        {650, a650},
        {-20, a0},    // below the table: its first point
        {-1e9, a0},
        {700, a650},  // above: its last
        {INFINITY, a650},
        {NAN, a0},
    };
    for (const auto& c : cases) EXPECT_NEAR(needle_angle(AIRSPEED, 3, CENTRE, c.value), c.angle, 1e-6) << c.value;
    // Half a degree a knot, near enough, as the dial is drawn.
    EXPECT_NEAR(needle_angle(AIRSPEED, 3, CENTRE, 200), 99.6, 0.1);
}

TEST(NeedleGeometry, DegenerateTables) {
    const NonlinearityPoint one[1] = {{145, 200, 10.0, 0.0}};
    EXPECT_NEAR(needle_angle(one, 1, CENTRE, 0), 180, 1e-9);
    EXPECT_NEAR(needle_angle(one, 1, CENTRE, 99), 180, 1e-9);
    EXPECT_EQ(needle_angle(nullptr, 0, CENTRE, 5), 90);
    // Two points at one value: a jump, with no division by zero.
    const NonlinearityPoint step[3] = {{145, 100, 0.0, 0.0}, {200, 147, 5.0, 0.0}, {145, 200, 5.0, 0.0}};
    EXPECT_NEAR(needle_angle(step, 3, CENTRE, 2.5), 45, 1e-9);
    EXPECT_NEAR(needle_angle(step, 3, CENTRE, 5), 90, 1e-9);
    EXPECT_NEAR(needle_angle(step, 3, CENTRE, 5.5), 180, 1e-9);
}

}  // namespace
