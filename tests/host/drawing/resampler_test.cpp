// The host's resampler against stb's resizer, built for the x87 as the host
// used to call it (the bytes every scaled picture the host has drawn came
// from): whole pictures at many sizes up and down, and a picture changed
// again and again, each change resampled only where it reaches and then
// compared whole with the resizer's picture of the same source.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawing/picture_scaling.h"
#include "drawing/resampler.h"
#include "drawing/stb_resizer.h"

using namespace panelhost;

namespace {

// What the host's scaling was: the resizer on premultiplied RGBA, then colour
// kept within alpha.
Picture reference(const Picture& in, int width, int height) {
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * height * 4, 0);
    EXPECT_TRUE(stbir_resize_uint8_generic(in.rgba.data(), in.width, in.height, 0, out.rgba.data(), width, height, 0,
                                           4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                                           STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr));
    for (size_t i = 0; i < out.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c) out.rgba[i + c] = std::min(out.rgba[i + c], out.rgba[i + 3]);
    return out;
}

struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return int(next() % uint32_t(n)); }
};

// A premultiplied pixel of one of the kinds gauge art has: opaque, see-through,
// or an edge in between.
void paint(uint8_t* p, Random& r, int kind) {
    const uint8_t alpha = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(r.next());
    for (int c = 0; c < 3; ++c) {
        const unsigned v = r.next() & 255;
        p[c] = uint8_t((v * alpha + 127) / 255);
    }
    p[3] = alpha;
}

// Opaque blocks, see-through holes, soft edges and noise.
Picture artwork(int width, int height, Random& r) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int block = (x / 7 + y / 5) % 4;
            paint(&p.rgba[(size_t(y) * width + x) * 4], r, block == 3 ? 2 : block == 2 ? 1 : 0);
        }
    return p;
}

std::string where(const Picture& a, const Picture& b) {
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                char text[64];
                snprintf(text, sizeof text, "first at %d,%d: %08X, not %08X", x, y, unsigned(a.pixel(x, y)),
                         unsigned(b.pixel(x, y)));
                return text;
            }
    return "the same";
}

struct Sizes {
    int source_width, source_height, width, height;
};

const Sizes SIZES[] = {
    {292, 296, 584, 592},    // the airspeed gauge at twice its size
    {292, 296, 1168, 1184},  // four times
    {292, 296, 146, 148},    // half
    {57, 94, 56, 94},        // the ignitor a pixel narrower: shrunk across, the same height
    {57, 94, 114, 188},
    {100, 80, 333, 271},     // not in proportion, up
    {200, 150, 77, 53},      // and down
    {300, 200, 299, 201},    // down across, up down
    {31, 17, 200, 300},      // a small picture made large
    {8, 8, 3, 3},
    {5, 1, 1, 7},
};

std::string name(const Sizes& s) {
    return std::to_string(s.source_width) + " x " + std::to_string(s.source_height) + " to " +
           std::to_string(s.width) + " x " + std::to_string(s.height);
}

TEST(Resampler, WholePicturesAreTheResizersToTheByte) {
    Random r{7};
    for (const Sizes& s : SIZES) {
        SCOPED_TRACE(name(s));
        const Picture in = artwork(s.source_width, s.source_height, r);
        Picture out;
        ASSERT_TRUE(scale_premultiplied(in, s.width, s.height, out));
        const Picture want = reference(in, s.width, s.height);
        ASSERT_TRUE(out.rgba == want.rgba) << where(out, want);
    }
}

// A change to the source: the pixels it paints, as row spans.
struct Change {
    const char* what;
    std::vector<std::pair<int, Span>> rows;  // (row, columns)
    int kind;                                // the pixels' kind (paint())
};

std::vector<Change> changes(int width, int height, Random& r) {
    std::vector<Change> out;
    auto rect = [&](const char* what, int x, int y, int w, int h, int kind) {
        Change c{what, {}, kind};
        for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
            c.rows.push_back({row, {std::max(0, x), std::min(width, x + w)}});
        out.push_back(c);
    };
    rect("one pixel", width / 2, height / 3, 1, 1, 0);
    rect("the top-left corner", 0, 0, 3, 2, 0);
    rect("the bottom-right corner", width - 2, height - 3, 2, 3, 2);
    rect("a hole", width / 3, height / 2, 4, 3, 1);
    rect("the hole filled", width / 3, height / 2, 4, 3, 0);
    rect("a whole row", 0, height / 4, width, 1, 2);
    rect("a whole column", width - 1, 0, 1, height, 0);
    for (int i = 0; i < 6; ++i)
        rect("a block", r.below(width), r.below(height), 1 + r.below(width / 3 + 1), 1 + r.below(height / 3 + 1),
             r.below(3));
    // A needle across the picture: a narrow span on every row, sliding.
    Change needle{"a needle", {}, 0};
    for (int row = 0; row < height; ++row) {
        const int x = row * width / height;
        needle.rows.push_back({row, {std::max(0, x - 2), std::min(width, x + 3)}});
    }
    out.push_back(needle);
    rect("everything", 0, 0, width, height, 2);
    return out;
}

TEST(Resampler, ChangesResampledWhereTheyReachAreTheWholeResizersPicture) {
    Random r{11};
    for (const Sizes& s : SIZES) {
        SCOPED_TRACE(name(s));
        Picture in = artwork(s.source_width, s.source_height, r);
        Resampler resampler;
        ASSERT_TRUE(resampler.set_sizes(s.source_width, s.source_height, s.width, s.height));
        Picture out;
        resampler.resample(in, out);
        for (const Change& c : changes(s.source_width, s.source_height, r)) {
            SCOPED_TRACE(c.what);
            RowSpans changed;
            changed.clear(in.height);
            for (const auto& [row, span] : c.rows) {
                for (int x = span.begin; x < span.end; ++x) paint(&in.rgba[(size_t(row) * in.width + x) * 4], r, c.kind);
                changed.add(row, span.begin, span.end);
            }
            const Picture before = out;
            RowSpans made;
            resampler.update(in, changed, out, made);
            const Picture want = reference(in, s.width, s.height);
            ASSERT_TRUE(out.rgba == want.rgba) << where(out, want);
            // What changed in the output lies where the update says it made pixels.
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    if (before.pixel(x, y) != out.pixel(x, y)) {
                        ASSERT_TRUE(std::any_of(made.row(y).begin(), made.row(y).end(),
                                                [&](const Span& s) { return x >= s.begin && x < s.end; }))
                            << x << "," << y << " changed outside what was made again";
                    }
        }
    }
}

// The resizer's arithmetic the sums depend on: a term added to a float in the
// x87's 64 bits, then rounded to a float, and across an enlarged row a sum
// kept in those 64 bits to the end. Sums that a double puts exactly halfway
// between two floats go the way the x87 sends them.
TEST(Resampler, SumsAreAddedAsTheX87AddsThem) {
    auto x87 = [](float sum, float v, float w) { return float((long double)sum + (long double)v * w); };
    const float one = 1.0f, next = 1.0f + 0x1p-23f;
    const struct {
        float sum, v, w;
    } cases[] = {
        // 1 + 2^-23 plus just under half a float step: the double lands on the
        // midpoint, the exact sum lies below it.
        {next, 1.0f + 0x1p-18f, 0x1p-24f * (1.0f - 0x1p-18f)},
        // The same above it, subtracted.
        {next, -(1.0f + 0x1p-18f), -0x1p-24f * (1.0f - 0x1p-18f)},
        {-next, -(1.0f + 0x1p-18f), 0x1p-24f * (1.0f - 0x1p-18f)},
        // Below by less than half a unit of 64 bits: the x87 lands on the
        // midpoint too, and rounds it to even.
        {next, 1.0f + 0x1p-21f, 0x1p-24f * (1.0f - 0x1p-21f)},
        {one, 1.0f + 0x1p-18f, 0x1p-24f * (1.0f - 0x1p-18f)},
        // Exactly the midpoint.
        {next, 1.0f, 0x1p-24f},
        {0.0f, 0.5f, 0.25f},
        {0.25f, -0.5f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resizer_add(c.sum, c.v, c.w), x87(c.sum, c.v, c.w)) << c.sum << " + " << c.v << " * " << c.w;
    EXPECT_NE(float(double(next) + double(1.0f + 0x1p-18f) * double(0x1p-24f * (1.0f - 0x1p-18f))),
              x87(next, 1.0f + 0x1p-18f, 0x1p-24f * (1.0f - 0x1p-18f)))
        << "the first case no longer tells doubles from the x87";
    // The same within a pixel's four sums, in one channel among others.
    const float first[4] = {next, 0.5f, next, 0.0f}, second[4] = {1.0f + 0x1p-18f, 0.25f, 1.0f, 0.0f};
    const float* values[2] = {first, second};
    const float weights[2] = {1.0f, 0x1p-24f * (1.0f - 0x1p-18f)};
    float sums[4];
    resizer_sums(values, weights, 2, sums);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(sums[c], x87(x87(0.0f, first[c], weights[0]), second[c], weights[1])) << "channel " << c;

    // Across a row it enlarges, the resizer keeps each sum in the x87's 64
    // bits until the end: a product landing on a midpoint and a term far
    // below it, which a double loses and the x87 keeps, in one channel; an
    // exact midpoint in another; a sum cancelled to nothing; nothing at all.
    auto extended = [](const std::vector<std::vector<float>>& terms, const std::vector<float>& w, int c) {
        long double sum = 0;
        for (size_t i = 0; i < terms.size(); ++i) sum += terms[i][size_t(c)] * (long double)w[i];
        return float(sum);
    };
    const std::vector<std::vector<float>> terms = {{1.0f + 0x1p-12f, 1.0f + 0x1p-12f, 0.5f, 0.0f},
                                                   {0x1p-30f, 0.0f, 0.5f, 0.0f},
                                                   {0.0f, 0.0f, 1.0f, 0.0f}};
    const std::vector<float> term_weights = {1.0f + 0x1p-12f, 0x1p-30f, -0.5f};
    volatile double in_doubles = double(terms[0][0]) * term_weights[0];  // each sum rounded to a double
    in_doubles = in_doubles + double(terms[1][0]) * term_weights[1];
    ASSERT_NE(float(in_doubles), extended(terms, term_weights, 0))
        << "the first channel no longer tells doubles from the x87";
    const float* rows[3] = {terms[0].data(), terms[1].data(), terms[2].data()};
    resizer_extended_sums(rows, term_weights.data(), 3, sums);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sums[c], extended(terms, term_weights, c)) << "channel " << c;

    // Terms as the resizer meets them: bytes over 255, weights, sums. Held in
    // memory, so that the x87 has rounded each to a float.
    Random r{3};
    for (int i = 0; i < 200000; ++i) {
        volatile float sum = float(int(r.next() % 2000000) - 1000000) * 0x1p-20f;
        volatile float v = float(r.next() & 255) / 255.0f, w = float(int(r.next() % 20000) - 5000) * 0x1p-14f;
        ASSERT_EQ(resizer_add(sum, v, w), x87(sum, v, w)) << sum << " + " << v << " * " << w;
    }
    for (int i = 0; i < 50000; ++i) {
        std::vector<std::vector<float>> t(4, std::vector<float>(4));
        std::vector<float> w(4);
        for (int k = 0; k < 4; ++k) {
            for (float& v : t[size_t(k)]) v = float(r.next() & 255) / 255.0f;
            w[size_t(k)] = float(int(r.next() % 20000) - 5000) * 0x1p-14f;
        }
        const float* p[4] = {t[0].data(), t[1].data(), t[2].data(), t[3].data()};
        resizer_extended_sums(p, w.data(), 4, sums);
        for (int c = 0; c < 4; ++c) ASSERT_EQ(sums[c], extended(t, w, c)) << "case " << i << ", channel " << c;
    }
}

}  // namespace
