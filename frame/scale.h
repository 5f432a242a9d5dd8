// A needle's scale, both ways: the value a callback shows, clamped to the
// scale, and the calibration table that points the needle at each value.
// Everything here is worked out by the compiler; nothing of it runs in a
// module but the clamp's two compares.
#pragma once

#include "panel_records.h"

// The value a needle shows for `v` on a scale from `low` to `high`. Above the
// top it stays at the top; below the bottom, and not-a-number (which fails
// every comparison), at the bottom. Every value on the scale passes through
// unchanged, bit for bit: so does -0.0 on a scale from 0, which compares
// equal to 0.
constexpr double clamp_to_scale(double v, double low, double high) {
    if (v > high) return high;
    if (!(v >= low)) return low;
    return v;
}

// A needle's scale as its dial is drawn: the needle turns about `centre` (its
// element's position, in background pixels) and points at `start_degrees`
// for `low`, at `start_degrees + sweep_degrees` for `high`, and evenly
// between. Degrees are clockwise from straight up, as on the screen.
struct NeedleSweep {
    PanelPoint centre;
    double start_degrees;
    double sweep_degrees;  // clockwise; more than 0, at most 360
    double low;
    double high;           // above low
};

// Calibration points every at most 90 degrees, so that a host that turns the
// short way between two points turns the way the scale goes.
constexpr uint32_t needle_calibration_size(const NeedleSweep& s) {
    uint32_t segments = uint32_t(s.sweep_degrees / 90.0);
    if (segments * 90.0 < s.sweep_degrees) ++segments;
    return segments + 1;
}

template <uint32_t N>
struct NeedleCalibration {
    NonlinearityPoint points[N];
    static constexpr uint32_t count = N;
};

namespace scale_detail {

constexpr double PI = 3.14159265358979323846;

// How far from the centre a calibration point may lie, in pixels along either
// axis: the nearer the points, the coarser the directions they can give.
constexpr int32_t REACH = 16384;

// The whole-pixel step from the centre whose direction is nearest `degrees`,
// scaled out to REACH: exact at every multiple of 45 degrees, within 0.00003
// degrees at any tenth of a degree, within 0.002 at worst (just off an axis
// or a diagonal).
consteval PanelPoint direction(double degrees) {
    double a = __builtin_fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    int quarter = int(a / 90.0);
    if (quarter > 3) quarter = 3;
    const double within = a - 90.0 * quarter;  // 0 up to 90 past the quarter's first axis
    const bool steep = within > 45.0;
    // Tangent of the angle from the nearer axis, 0 to 1, as the nearest p / q
    // with q at most REACH.
    const double t = __builtin_tan((steep ? 90.0 - within : within) * PI / 180.0);
    int32_t best_p = 0, best_q = 1;
    double best_error = t;
    for (int32_t q = 1; q <= REACH; ++q) {
        const int32_t p = int32_t(t * q + 0.5);
        const double error = __builtin_fabs(t - double(p) / q);
        if (error < best_error) best_error = error, best_p = p, best_q = q;
    }
    const int32_t out = REACH / best_q;
    const int32_t along = best_q * out, across = best_p * out;
    // In the first quarter, up and to the right; then turned a quarter
    // clockwise at a time, (x, y) to (-y, x) with y growing downwards.
    PanelPoint d = steep ? PanelPoint{along, -across} : PanelPoint{across, -along};
    for (int i = 0; i < quarter; ++i) d = PanelPoint{-d.y, d.x};
    return d;
}

}  // namespace scale_detail

// The calibration table of a needle on the scale `s`: points from the centre
// in the directions the scale gives their values, the first at `low`, the
// last at `high`, evenly between. The panel host interpolates the angle linearly in
// the value between neighbouring points, so every value on the scale points
// where the scale says. For a record:
//   constinit auto needle_calibration = calibrate_needle<SCALE>();
//   ... .calibration = needle_calibration.points, .calibration_count = needle_calibration.count,
template <NeedleSweep s>
consteval NeedleCalibration<needle_calibration_size(s)> calibrate_needle() {
    static_assert(s.sweep_degrees > 0.0 && s.sweep_degrees <= 360.0, "a needle sweeps more than 0 and at most 360 degrees");
    static_assert(s.high > s.low, "a scale's values rise from low to high");
    constexpr uint32_t n = needle_calibration_size(s);
    NeedleCalibration<n> table{};
    for (uint32_t i = 0; i < n; ++i) {
        const double f = double(i) / (n - 1);
        const PanelPoint d = scale_detail::direction(s.start_degrees + s.sweep_degrees * f);
        table.points[i] = NonlinearityPoint{
            .x = s.centre.x + d.x,
            .y = s.centre.y + d.y,
            .value = i == 0 ? s.low : i == n - 1 ? s.high : s.low + (s.high - s.low) * f,
            .reserved = 0.0,
        };
    }
    return table;
}

// The needle element's reference_point: the table's last point.
template <NeedleSweep s>
consteval PanelPoint needle_reference_point() {
    constexpr auto table = calibrate_needle<s>();
    return {table.points[table.count - 1].x, table.points[table.count - 1].y};
}
