// What the frame offers every dial-and-needle gauge (scale.h): the clamp to a
// scale, compared bit for bit, and calibration tables from a sweep, read as
// the panel host reads them (needle_angle): every value must point where the
// scale says.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "double_bits.h"
#include "drawing/needle_geometry.h"
#include "scale.h"

using panelhost::needle_angle;
using panelhost::point_angle;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

double wrap(double degrees) {
    const double a = std::fmod(degrees, 360.0);
    return a < 0 ? a + 360.0 : a;
}

double difference(double a, double b) { return std::fabs(std::fmod(a - b + 540.0, 360.0) - 180.0); }

// The clamp runs in the modules at compile time too.
static_assert(clamp_to_scale(700.0, 0.0, 650.0) == 650.0);
static_assert(clamp_to_scale(-1.0, 0.0, 650.0) == 0.0);
static_assert(clamp_to_scale(325.5, 0.0, 650.0) == 325.5);

TEST(ClampToScale, TableOfValues) {
    const double nan_value = std::nan("");
    const struct {
        double v, low, high, expected;
    } cases[] = {
        {-1.0, 0.0, 650.0, 0.0},        {0.0, 0.0, 650.0, 0.0},       {-0.0, 0.0, 650.0, -0.0},
        {325.5, 0.0, 650.0, 325.5},     {650.0, 0.0, 650.0, 650.0},   {650.000001, 0.0, 650.0, 650.0},
        {inf, 0.0, 650.0, 650.0},       {-inf, 0.0, 650.0, 0.0},      {nan_value, 0.0, 650.0, 0.0},
        {-nan_value, 0.0, 650.0, 0.0},  {5e-324, 0.0, 650.0, 5e-324}, {-5e-324, 0.0, 650.0, 0.0},
        {-20.0, -10.0, 10.0, -10.0},    {-10.0, -10.0, 10.0, -10.0},  {-0.0, -10.0, 10.0, -0.0},
        {nan_value, -10.0, 10.0, -10.0}, {9.5, -10.0, 10.0, 9.5},     {11.0, -10.0, 10.0, 10.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bits(clamp_to_scale(c.v, c.low, c.high)), bits(c.expected))
            << "clamp_to_scale(" << c.v << ", " << c.low << ", " << c.high << ")";
}

// A scale's table, checked point by point and then value by value across it
// (and past its ends) as the host turns it into angles. `tolerance` is how
// far from the scale's angle a point may point, in degrees; a value between
// points may add a little rounding of its own.
template <NeedleSweep s>
void check_table(double tolerance) {
    constinit static auto table = calibrate_needle<s>();
    const uint32_t n = table.count;
    SCOPED_TRACE("start " + std::to_string(s.start_degrees) + ", sweep " + std::to_string(s.sweep_degrees));
    ASSERT_GE(n, 2u);
    EXPECT_EQ(n, needle_calibration_size(s));
    // Every segment at most 90 degrees.
    EXPECT_LE(s.sweep_degrees / (n - 1), 90.0);

    EXPECT_EQ(table.points[0].value, s.low);
    EXPECT_EQ(table.points[n - 1].value, s.high);
    for (uint32_t i = 0; i < n; ++i) {
        const NonlinearityPoint& p = table.points[i];
        const double want = wrap(s.start_degrees + s.sweep_degrees * i / (n - 1));
        EXPECT_LE(difference(point_angle(s.centre, p.x, p.y), want), tolerance) << "point " << i;
        EXPECT_LE(std::abs(p.x - s.centre.x), scale_detail::REACH) << "point " << i;
        EXPECT_LE(std::abs(p.y - s.centre.y), scale_detail::REACH) << "point " << i;
        EXPECT_EQ(p.reserved, 0.0);
        if (i) { EXPECT_GT(p.value, table.points[i - 1].value) << "point " << i; }
    }
    const PanelPoint reference = needle_reference_point<s>();
    EXPECT_EQ(reference.x, table.points[n - 1].x);
    EXPECT_EQ(reference.y, table.points[n - 1].y);

    for (int step = -10; step <= 210; ++step) {
        const double v = s.low + (s.high - s.low) * step / 200.0;
        const double f = step < 0 ? 0.0 : step > 200 ? 1.0 : step / 200.0;
        const double want = wrap(s.start_degrees + s.sweep_degrees * f);
        EXPECT_LE(difference(needle_angle(table.points, n, s.centre, v), want), tolerance + 1e-9) << "value " << v;
    }
}

constexpr NeedleSweep DIAL_270 = {.centre = {100, 100}, .start_degrees = 225, .sweep_degrees = 270, .low = 0, .high = 100};
constexpr NeedleSweep AIRSPEED_LIKE = {.centre = {145, 147}, .start_degrees = 0, .sweep_degrees = 325, .low = 0,
                                       .high = 650};
constexpr NeedleSweep FULL_TURN = {.centre = {50, 60}, .start_degrees = 90, .sweep_degrees = 360, .low = -5, .high = 5};
constexpr NeedleSweep SHORT_ARC = {.centre = {-7, 3000}, .start_degrees = -30, .sweep_degrees = 45.6, .low = 1,
                                   .high = 2};
constexpr NeedleSweep ODD_ANGLES = {.centre = {12, 34}, .start_degrees = 12.3, .sweep_degrees = 301.7, .low = -1e3,
                                    .high = 1e3};
constexpr NeedleSweep NEAR_AN_AXIS = {.centre = {0, 0}, .start_degrees = 0.001, .sweep_degrees = 89.998, .low = 0,
                                      .high = 1};

// Multiples of 45 degrees point exactly there, as the host computes it.
TEST(NeedleCalibration, QuarterAndEighthTurnsAreExact) {
    check_table<DIAL_270>(0.0);
    check_table<FULL_TURN>(0.0);
    constinit static auto dial = calibrate_needle<DIAL_270>();
    ASSERT_EQ(dial.count, 4u);
    const double angles[] = {225, 315, 45, 135};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(point_angle(DIAL_270.centre, dial.points[i].x, dial.points[i].y), angles[i]);
    // Values between the points turn exactly as the scale says: 2.7 degrees a unit.
    EXPECT_EQ(needle_angle(dial.points, dial.count, DIAL_270.centre, 50.0), 0.0);
    EXPECT_NEAR(needle_angle(dial.points, dial.count, DIAL_270.centre, 10.0), 252.0, 1e-9);
}

// Any other angle, within 0.00003 degrees.
TEST(NeedleCalibration, OtherAnglesNearlyExact) {
    check_table<AIRSPEED_LIKE>(3e-5);
    check_table<SHORT_ARC>(3e-5);
    check_table<ODD_ANGLES>(3e-5);
}

// Just off an axis the nearest whole-pixel direction is furthest off.
TEST(NeedleCalibration, JustOffAnAxisWithinTwoThousandthsOfADegree) { check_table<NEAR_AN_AXIS>(0.002); }

// A table is data in the module: made by the compiler, never at run time.
constinit auto module_table = calibrate_needle<AIRSPEED_LIKE>();
static_assert(decltype(module_table)::count == 5);

TEST(NeedleCalibration, ConstantInitialisedTableMatchesTheScale) {
    EXPECT_EQ(module_table.points[0].value, 0.0);
    EXPECT_EQ(module_table.points[4].value, 650.0);
    EXPECT_NEAR(needle_angle(module_table.points, module_table.count, AIRSPEED_LIKE.centre, 400.0), 200.0, 3e-5);
}

}  // namespace
