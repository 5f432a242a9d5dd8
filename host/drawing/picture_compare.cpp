#include "drawing/picture_compare.h"

#include <math.h>

#include <algorithm>

namespace panelhost {

namespace {

// Kotsarenko and Ramos' YIQ weights, as pixelmatch has them; the largest
// squared distance, black against white, is 35215.
constexpr double MAX_YIQ_DELTA = 35215.0;
constexpr double FADE = 0.1;  // how much of the expected picture the diff keeps

double y_of(double r, double g, double b) { return r * 0.29889531 + g * 0.58662247 + b * 0.11448223; }
double i_of(double r, double g, double b) { return r * 0.59597799 - g * 0.27417610 - b * 0.32180189; }
double q_of(double r, double g, double b) { return r * 0.21147017 - g * 0.52261711 + b * 0.31114694; }

// A channel laid over white by alpha (0 to 1).
double over_white(double c, double alpha) { return 255.0 + (c - 255.0) * alpha; }

// The brightness of a pixel laid over white.
double brightness(const uint8_t* p) {
    return y_of(over_white(p[0], p[3] / 255.0), over_white(p[1], p[3] / 255.0), over_white(p[2], p[3] / 255.0));
}

// The squared YIQ distance of two pixels, each laid over white.
double squared_delta(const uint8_t* p, const uint8_t* q) {
    if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3]) return 0;
    double c1[3], c2[3];
    for (int k = 0; k < 3; ++k) {
        c1[k] = over_white(p[k], p[3] / 255.0);
        c2[k] = over_white(q[k], q[3] / 255.0);
    }
    const double y = y_of(c1[0], c1[1], c1[2]) - y_of(c2[0], c2[1], c2[2]);
    const double i = i_of(c1[0], c1[1], c1[2]) - i_of(c2[0], c2[1], c2[2]);
    const double q2 = q_of(c1[0], c1[1], c1[2]) - q_of(c2[0], c2[1], c2[2]);
    return 0.5053 * y * y + 0.299 * i * i + 0.1957 * q2 * q2;
}

bool differs(const uint8_t* p, const uint8_t* q, double threshold) {
    return squared_delta(p, q) > MAX_YIQ_DELTA * threshold * threshold;
}

}  // namespace

PictureDifference compare_pictures(const Picture& expected, const Picture& actual, double threshold) {
    PictureDifference d;
    d.same_size = expected.width == actual.width && expected.height == actual.height &&
                  expected.rgba.size() == actual.rgba.size();
    if (!d.same_size) return d;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const size_t at = (size_t(y) * size_t(expected.width) + size_t(x)) * 4;
            if (!differs(&expected.rgba[at], &actual.rgba[at], threshold)) continue;
            if (d.differing++ == 0) {
                d.left = d.right = x;
                d.top = d.bottom = y;
            }
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.bottom = y;
        }
    return d;
}

Picture difference_picture(const Picture& expected, const Picture& actual, double threshold) {
    Picture out;
    out.width = expected.width;
    out.height = expected.height;
    out.rgba.resize(expected.rgba.size());
    for (size_t at = 0; at + 3 < expected.rgba.size() && at + 3 < actual.rgba.size(); at += 4) {
        const uint8_t* p = &expected.rgba[at];
        uint8_t* o = &out.rgba[at];
        if (const uint8_t* a = &actual.rgba[at]; differs(p, a, threshold)) {
            const uint32_t c = brightness(a) < brightness(p) ? DIFF_DARKER : DIFF_LIGHTER;
            o[0] = uint8_t(c >> 24), o[1] = uint8_t(c >> 16), o[2] = uint8_t(c >> 8);
        } else {
            // The expected pixel's brightness over white, faded towards white.
            const double grey = over_white(y_of(p[0], p[1], p[2]), FADE * p[3] / 255.0);
            o[0] = o[1] = o[2] = uint8_t(std::clamp(lround(grey), 0L, 255L));
        }
        o[3] = 255;
    }
    return out;
}

}  // namespace panelhost
