// A turned needle as draw_needle paints it, against the inverse mapping
// evaluated at every pixel of the frame: the stepped sums, the rows spanned
// by the picture's hull, the border and the clipping must leave each pixel
// as the mapping says, at every angle, also when the FPU does not round to
// nearest double precision.
#include <float.h>
#include <math.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "drawing/renderer.h"

using namespace panelhost;

namespace {

// The mapping, operation for operation as the host defines it: products and
// sums in the FPU's registers, s dy and c dy and each sum stored as a double
// before its floor.
double stored(long double v) {
    volatile double d = double(v);
    return d;
}

Picture mapped(const Picture& frame, const Picture& image, PanelPoint pivot, PanelPoint position, double angle) {
    const double turn = stored(((long double)angle - 90.0L) * (long double)3.14159265358979323846 / 180.0L);
    double s, c;
    sincos(turn, &s, &c);
    Picture out = frame;
    for (int fy = 0; fy < frame.height; ++fy) {
        for (int fx = 0; fx < frame.width; ++fx) {
            const long double dx = fx - position.x, dy = fy - position.y;
            const double s_dy = stored(s * dy), c_dy = stored(c * dy);
            const double u = floor(stored(((c * dx + pivot.x) + s_dy) + 0.5L));
            const double v = floor(stored(((pivot.y - s * dx) + c_dy) + 0.5L));
            if (!(u >= 0 && v >= 0 && u < image.width && v < image.height)) continue;
            const uint8_t* src = &image.rgba[(size_t(v) * image.width + size_t(u)) * 4];
            if (src[3] != 0) memcpy(&out.rgba[(size_t(fy) * frame.width + fx) * 4], src, 4);
        }
    }
    return out;
}

// Opaque where `opaque` says, in colours that tell every pixel apart;
// see-through pixels black with alpha 0, as the host loads them.
template <typename F>
Picture picture(int width, int height, F opaque) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.assign(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!opaque(x, y)) continue;
            uint8_t* q = &p.rgba[(size_t(y) * width + x) * 4];
            q[0] = uint8_t(40 + x * 5);
            q[1] = uint8_t(40 + y * 17);
            q[2] = uint8_t(1 + (x * 7 + y * 3) % 250);
            q[3] = 255;
        }
    return p;
}

Picture patterned_frame() {
    Picture f;
    f.width = 64;
    f.height = 48;
    f.rgba.resize(size_t(f.width) * f.height * 4);
    for (size_t i = 0; i < f.rgba.size(); ++i) f.rgba[i] = uint8_t(i * 31 % 251);
    return f;
}

struct Needle {
    const char* name;
    Picture image;
    PanelPoint pivot;
    PanelPoint position;
};

std::vector<Needle> needles() {
    return {
        {"full 23 x 9, pivot at its left end", picture(23, 9, [](int, int) { return true; }), {0, 4}, {32, 24}},
        {"tapered with holes", picture(41, 11, [](int x, int y) { return abs(y - 5) * 8 <= 41 - x && (x * 3 + y) % 7; }),
         {6, 5}, {30, 20}},
        {"one pixel", picture(1, 1, [](int, int) { return true; }), {0, 0}, {20, 30}},
        {"one opaque corner", picture(7, 5, [](int x, int y) { return x == 6 && y == 0; }), {3, 2}, {10, 10}},
        {"a line, pivot outside it", picture(30, 1, [](int, int) { return true; }), {-4, 6}, {32, 24}},
        {"hanging off the frame", picture(40, 7, [](int x, int) { return x % 5 != 2; }), {2, 3}, {60, 3}},
        {"centred far outside", picture(19, 19, [](int x, int y) { return (x - 9) * (x - 9) + (y - 9) * (y - 9) < 81; }),
         {9, 9}, {-12, 52}},
    };
}

void expect_as_mapped(const Needle& n, double angle) {
    Picture drawn = patterned_frame();
    draw_needle(drawn, n.image, n.pivot, n.position, angle);
    const Picture want = mapped(patterned_frame(), n.image, n.pivot, n.position, angle);
    ASSERT_EQ(drawn.rgba.size(), want.rgba.size());
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(drawn.pixel(x, y), want.pixel(x, y))
                << n.name << " at " << angle << " degrees, frame pixel " << x << "," << y;
}

const double SPECIAL_ANGLES[] = {0, 30, 45, 60, 90, 120, 135, 180, 225, 270, 300, 359.99, -0.0, -90, 720.5, 1e6};

TEST(NeedleSampling, EveryPixelAsTheMappingSays) {
    for (const Needle& n : needles()) {
        for (int i = 0; i < 500; ++i) expect_as_mapped(n, i * 0.73);
        for (double a : SPECIAL_ANGLES) expect_as_mapped(n, a);
    }
}

// Without rounding to nearest double precision the stepped sums' bound does
// not hold, so every pixel goes the exact way; the mapping itself rounds as
// the FPU is set.
TEST(NeedleSampling, EveryPixelAsTheMappingSaysWhateverTheFpuSetting) {
    const struct {
        const char* name;
        unsigned value, mask;
    } settings[] = {{"24-bit precision", _PC_24, _MCW_PC}, {"rounding down", _RC_DOWN, _MCW_RC}};
    const unsigned saved = _controlfp(0, 0);
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.name);
        _controlfp(setting.value, setting.mask);
        for (const Needle& n : needles()) {
            for (int i = 0; i < 50; ++i) expect_as_mapped(n, i * 7.3);
            for (double a : SPECIAL_ANGLES) expect_as_mapped(n, a);
        }
        _controlfp(saved, _MCW_PC | _MCW_RC);
    }
}

// What the inspector says of a needle is where it is drawn: the frame pixels
// needle_covers names are those draw_needle paints, and needle_box holds
// them all, a pixel at most beyond their bounds on each side.
TEST(NeedleSampling, WhereANeedleLiesIsWhereItIsDrawn) {
    for (const Needle& n : needles()) {
        NeedlePicture needle;
        make_needle_picture(n.image, needle);
        for (int i = 0; i < 60; ++i) {
            const double angle = i * 6.1;
            SCOPED_TRACE(std::string(n.name) + " at " + std::to_string(angle) + " degrees");
            Picture drawn;
            drawn.width = 64;
            drawn.height = 48;
            drawn.rgba.assign(size_t(drawn.width) * drawn.height * 4, 0);
            draw_needle(drawn, needle, n.pivot, n.position, angle);
            const PanelRect box = needle_box(needle, n.pivot, n.position, angle);
            int left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
            for (int y = 0; y < drawn.height; ++y)
                for (int x = 0; x < drawn.width; ++x) {
                    const bool painted = drawn.opaque(x, y);
                    ASSERT_EQ(needle_covers(needle, n.pivot, n.position, angle, x, y), painted) << x << "," << y;
                    if (!painted) continue;
                    ASSERT_TRUE(box.contains(x, y)) << x << "," << y;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            // Where the box lies wholly inside the frame, it is no larger than
            // what was drawn; a pixel's square the samples miss, no larger
            // than the square turned.
            const bool inside = box.x > 0 && box.y > 0 && box.x + box.width < drawn.width && box.y + box.height < drawn.height;
            if (inside && left > right) {
                EXPECT_LE(box.width, 2);
                EXPECT_LE(box.height, 2);
            } else if (inside) {
                EXPECT_GE(left - box.x, 0);
                EXPECT_LE(left - box.x, 1);
                EXPECT_LE(box.x + box.width - 1 - right, 1);
                EXPECT_LE(top - box.y, 1);
                EXPECT_LE(box.y + box.height - 1 - bottom, 1);
            }
        }
    }
}

}  // namespace
