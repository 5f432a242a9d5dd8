/*
 * Turns a value into a needle angle by finding the two table points around it and interpolating
 * between their directions from the centre.
 */
#include "drawing/needle_geometry.h"

#include <math.h>

namespace panelhost {

namespace {

constexpr double PI = 3.14159265358979323846;

double wrap(double degrees) {
    double a = fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    // A tiny negative angle plus 360 rounds to 360 itself, which must become 0.
    return a >= 360.0 ? 0.0 : a;
}

}  // namespace

double point_angle(PanelPoint centre, int32_t x, int32_t y) {
    const double dx = double(x) - centre.x;
    const double dy = double(y) - centre.y;
    return wrap(atan2(dx, -dy) * 180.0 / PI);
}

double needle_angle(const NonlinearityPoint* table, uint32_t count, PanelPoint centre, double value) {
    if (!table || count == 0) return 90.0;
    auto angle_of = [&](uint32_t i) { return point_angle(centre, table[i].x, table[i].y); };
    // Written as a negation so that not-a-number also stops here.
    if (!(value > table[0].value)) return angle_of(0);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const double lo = table[i].value;
        const double hi = table[i + 1].value;
        if (value > hi) continue;
        const double from = angle_of(i);
        // Wrapping makes the sweep clockwise: from 350 to 20 is 30, so halfway is 5.
        const double sweep = wrap(angle_of(i + 1) - from);
        const double t = hi > lo ? (value - lo) / (hi - lo) : 1.0;
        return wrap(from + t * sweep);
    }
    return angle_of(count - 1);
}

}  // namespace panelhost
