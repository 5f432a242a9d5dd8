// Measuring a dial-and-needle gauge in a picture the host drew: where the
// dial's mark for a reading lies and where a needle's tip points, both as
// angles about the needle's centre. The gauge may sit anywhere in the picture
// and at any scale: a DialView says where its centre landed and how many
// picture pixels a gauge pixel became.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "drawing/host_image.h"

namespace dial {

constexpr double PI = 3.14159265358979323846;

struct DialView {
    double cx;  // the needle's centre, in picture coordinates (pixel x covers x..x+1)
    double cy;
    double scale = 1.0;
};

// Pixel (x, y)'s centre as seen from the dial's centre: clockwise from
// straight up, 0..360.
inline double angle_of(const DialView& v, double x, double y) {
    double a = std::atan2(x + 0.5 - v.cx, v.cy - (y + 0.5)) * 180.0 / PI;
    return a < 0 ? a + 360.0 : a;
}

inline double radius_of(const DialView& v, double x, double y) { return std::hypot(x + 0.5 - v.cx, y + 0.5 - v.cy); }

// Signed, -180..180.
inline double angle_between(double a, double b) { return std::fmod(a - b + 540.0, 360.0) - 180.0; }

inline bool light(uint32_t rgba) {
    return ((rgba >> 24) & 0xFF) > 150 && ((rgba >> 16) & 0xFF) > 150 && ((rgba >> 8) & 0xFF) > 150;
}

// The dial's mark at `expected` degrees, found in a picture of the dial
// without needles: the mean angle of the light pixels in the ring of marks
// (`inner` to `outer` gauge pixels out) within 2 degrees of it. `found` gets
// how many pixels that was.
inline double mark_angle(const panelhost::Picture& dial_only, const DialView& v, double expected, double inner,
                         double outer, int& found) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < dial_only.height; ++y)
        for (int x = 0; x < dial_only.width; ++x) {
            const double r = radius_of(v, x, y) / v.scale;
            if (r < inner || r > outer || !light(dial_only.pixel(x, y))) continue;
            const double d = angle_between(angle_of(v, x, y), expected);
            if (std::fabs(d) > 2.0) continue;
            sum += d;
            ++n;
        }
    found = n;
    return expected + (n ? sum / n : 0);
}

// The needle's outer end: of the pixels that differ from the picture drawn
// without it (by more than `threshold` in some channel), the one farthest from
// the centre. Its angle is the mean over the last 6 gauge pixels of length, so
// a wide bar's corners do not skew it. `radius` is in picture pixels, -1 when
// nothing differs.
inline void needle_tip(const panelhost::Picture& with, const panelhost::Picture& without, const DialView& v,
                       int threshold, double& angle, double& radius) {
    struct Px {
        double r, a;
    };
    auto differs = [threshold](uint32_t p, uint32_t q) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF);
            if (d > threshold || -d > threshold) return true;
        }
        return false;
    };
    std::vector<Px> needle;
    radius = -1;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            if (!differs(with.pixel(x, y), without.pixel(x, y))) continue;
            needle.push_back({radius_of(v, x, y), angle_of(v, x, y)});
            if (needle.back().r > radius) radius = needle.back().r, angle = needle.back().a;
        }
    double sum = 0;
    int n = 0;
    for (const Px& p : needle)
        if (p.r >= radius - 6 * v.scale) sum += angle_between(p.a, angle), ++n;
    if (n) angle += sum / n;
}

}  // namespace dial
