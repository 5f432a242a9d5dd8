#include "drawing/renderer.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <utility>

namespace panelhost {

uint32_t Picture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

namespace {

constexpr size_t PIXEL = 4;

uint8_t* row_of(Picture& picture, int64_t y) { return picture.rgba.data() + size_t(y) * picture.width * PIXEL; }
const uint8_t* row_of(const Picture& picture, int64_t y) {
    return picture.rgba.data() + size_t(y) * picture.width * PIXEL;
}

}  // namespace

void start_frame(Picture& frame, int width, int height, const LoadedImage* first, PanelPoint at) {
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(size_t(width) * height * PIXEL);
    const size_t row_bytes = size_t(width) * PIXEL;
    int64_t covered_begin = 0, covered_end = 0;  // frame rows `first` reaches
    if (first) {
        covered_begin = std::clamp<int64_t>(at.y, 0, height);
        covered_end = std::clamp<int64_t>(int64_t(at.y) + first->picture.height, 0, height);
    }
    for (int64_t y = 0; y < covered_begin; ++y) memset(row_of(frame, y), 0, row_bytes);
    for (int64_t y = covered_end; y < height; ++y) memset(row_of(frame, y), 0, row_bytes);
    for (int64_t y = covered_begin; y < covered_end; ++y) {
        const int64_t image_y = y - at.y;
        const uint8_t* src = row_of(first->picture, image_y);
        uint8_t* dst = row_of(frame, y);
        int64_t cleared = 0;  // frame columns before this are set
        const OpaqueRuns& runs = first->runs;
        for (uint32_t r = runs.row_start[image_y]; r < runs.row_start[image_y + 1]; ++r) {
            const int64_t begin = std::max<int64_t>(int64_t(at.x) + runs.runs[r].begin, 0);
            const int64_t end = std::min<int64_t>(int64_t(at.x) + runs.runs[r].end, width);
            if (begin >= end) continue;
            memset(dst + cleared * PIXEL, 0, size_t(begin - cleared) * PIXEL);
            memcpy(dst + begin * PIXEL, src + (begin - at.x) * PIXEL, size_t(end - begin) * PIXEL);
            cleared = end;
        }
        memset(dst + cleared * PIXEL, 0, size_t(width - cleared) * PIXEL);
    }
}

void draw_image(Picture& frame, const LoadedImage& image, PanelPoint at, TouchedRows* touched) {
    const Picture& picture = image.picture;
    const int64_t y_begin = std::max<int64_t>(0, -int64_t(at.y));
    const int64_t y_end = std::min<int64_t>(picture.height, int64_t(frame.height) - at.y);
    // Image columns that land inside the frame.
    const int64_t x_begin = -int64_t(at.x), x_end = int64_t(frame.width) - at.x;
    const int64_t frame_begin = std::max<int64_t>(at.x, 0);
    const int64_t frame_end = std::min<int64_t>(frame.width, int64_t(at.x) + picture.width);
    const OpaqueRuns& runs = image.runs;
    for (int64_t y = y_begin; y < y_end; ++y) {
        if (touched && frame_begin < frame_end)
            touched->push_back({int32_t(at.y + y), int32_t(frame_begin), int32_t(frame_end)});
        const uint8_t* src = row_of(picture, y);
        uint8_t* dst = row_of(frame, at.y + y);
        for (uint32_t r = runs.row_start[y]; r < runs.row_start[y + 1]; ++r) {
            const int64_t begin = std::max<int64_t>(runs.runs[r].begin, x_begin);
            const int64_t end = std::min<int64_t>(runs.runs[r].end, x_end);
            if (begin < end) memcpy(dst + (at.x + begin) * PIXEL, src + begin * PIXEL, size_t(end - begin) * PIXEL);
        }
    }
}

namespace {

constexpr double PI = 3.14159265358979323846;

// --- The inverse mapping, exactly ---------------------------------------------
//
// A frame pixel (dx, dy) from the needle's position samples picture pixel
//   ix = floor(pivot.x + c dx + s dy + 1/2),  iy = floor(pivot.y - s dx + c dy + 1/2).
// Every needle picture the host draws depends on how those sums round at the
// odd pixel that lands on a half, so they are computed operation for operation
// as the host always has: in the FPU's registers (long double here), with
// s dy and c dy stored as doubles and each sum stored as a double before its
// floor.

double stored(long double v) {
    volatile double d = double(v);
    return d;
}

// floor() as an integer; values no picture reaches come out as INT32_MIN.
int32_t floor_int(double v) {
    if (!(v > -1e9 && v < 1e9)) return INT32_MIN;
    const int32_t t = int32_t(v);
    return t - (double(t) > v);
}

struct InverseTurn {
    double c, s;  // cosine and sine of the turn
    double pivot_x, pivot_y;
};

// The picture pixel that frame pixel (position.x + dx, position.y + dy) samples.
void exact_source(const InverseTurn& t, int32_t dx, int32_t dy, int32_t& ix, int32_t& iy) {
    const long double x = dx;
    const double s_dy = stored(t.s * (long double)dy), c_dy = stored(t.c * (long double)dy);
    ix = floor_int(stored(((t.c * x + t.pivot_x) + s_dy) + 0.5L));
    iy = floor_int(stored(((t.pivot_y - t.s * x) + c_dy) + 0.5L));
}

// --- The same in fixed point -------------------------------------------------
//
// Along a row both sums grow by constant steps. They are carried in 16.16
// fixed point (the pixel index is the upper half), CHUNK pixels at a time
// from a start rounded from 32.32 sums, sum(dx, dy) = sum(0, 0) + dx C + dy S
// with C and S the cosine and sine cut to 32 fractional bits, the steps
// rounded to 16 fractional bits. Off by at most, in 2^-16 of a pixel: below 1
// from the 32.32 cuts (offsets under MAX_REACH), 1/2 for the start's rounding,
// 1/2 a step for CHUNK - 1 steps: under 9. The exact sums lie far closer to
// the true ones. Wherever a fraction lies within GUARD of a whole pixel, the
// exact mapping decides, so every pixel samples what the exact mapping does.
//
// The bound needs the FPU to round to nearest with at least double precision
// (its setting unless some code changed it); otherwise every pixel of the
// box is mapped exactly.

constexpr long double FIXED_ONE = 4294967296.0L;  // 2^32
constexpr int32_t CHUNK = 16;
constexpr uint16_t GUARD = 32;
constexpr int64_t MAX_REACH = 1 << 16;
constexpr int32_t MAX_SIDE = 1 << 14;  // the 16.16 sums stay within their range

int64_t to_fixed(long double v) { return int64_t(v * FIXED_ONE); }

bool fpu_rounds_to_nearest_double() {
#if defined(__i386__)
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    const unsigned precision = (control >> 8) & 3, rounding = (control >> 10) & 3;
    return precision >= 2 && rounding == 0;  // 53 or 64 bits, to nearest
#else
    return true;
#endif
}

// The nearest integer to `v` (|v| < 2^31) without a change of the FPU's
// control word: the sum, stored as a double, keeps the integer in its low
// word.
int32_t nearest_integer(double v) {
    const double sum = (long double)v + 6755399441055744.0L;  // + 1.5 * 2^52
    uint64_t bits;
    memcpy(&bits, &sum, sizeof bits);
    return int32_t(uint32_t(bits));
}

// The picture's hull turned into frame offsets from the needle's position:
// a frame pixel's sample lies in the hull just when the pixel lies in this
// polygon (the mapping is a turn and a shift), so a row's span runs between
// the polygon's two sides. Each side is walked from the top corner down.
constexpr size_t MAX_HULL = 64;  // a larger hull is drawn over its whole box

struct TurnedHull {
    struct Point {
        double x, y;
    };
    Point points[MAX_HULL];
    size_t count = 0;
    size_t top = 0, bottom = 0;  // corners with the least and the greatest y
};

void turn_hull(const NeedlePicture& needle, double c, double s, PanelPoint pivot, TurnedHull& out) {
    // The sample of (dx, dy) is u = u0 + c dx + s dy, v = v0 - s dx + c dy.
    const double u0 = pivot.x + 0.5, v0 = pivot.y + 0.5;
    out.count = needle.hull.size();
    for (size_t i = 0; i < out.count; ++i) {
        const double u = needle.hull[i].x - u0, v = needle.hull[i].y - v0;
        out.points[i] = {c * u - s * v, s * u + c * v};
        if (out.points[i].y < out.points[out.top].y) out.top = i;
        if (out.points[i].y > out.points[out.bottom].y) out.bottom = i;
    }
}

// One side of the turned hull, from its top corner to its bottom one.
class HullSide {
public:
    HullSide(const TurnedHull& hull, bool forward) : hull_(hull), at_(hull.top), forward_(forward) {}

    // The side's x at `y`, which lies between the top's y and the bottom's.
    // Where an edge is level with `y` (at the top or the bottom), its far
    // end, so the two sides together span it.
    double x_at(double y) {
        while (at_ != hull_.bottom && hull_.points[next()].y < y) at_ = next();
        const TurnedHull::Point& p = hull_.points[at_];
        if (at_ == hull_.bottom) return p.x;
        const TurnedHull::Point& q = hull_.points[next()];
        if (!(q.y > p.y)) return q.x;
        return p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
    }

private:
    size_t next() const { return forward_ ? (at_ + 1) % hull_.count : (at_ + hull_.count - 1) % hull_.count; }
    const TurnedHull& hull_;
    size_t at_;
    bool forward_;
};

// Picture pixel (ix, iy), anywhere in the border, or see-through beyond it.
uint32_t bordered_pixel(const NeedlePicture& needle, int32_t ix, int32_t iy) {
    constexpr int B = NeedlePicture::BORDER;
    if (ix < -B || iy < -B || ix >= needle.width + B || iy >= needle.height + B) return 0;
    return needle.pixels[size_t(iy + B) * needle.stride + (ix + B)];
}

// `source` into the frame pixel at `out` unless it is see-through. A mask
// rather than a branch: a needle's see-through pixels come and go along a row.
void show(uint8_t* out, uint32_t source) {
    uint32_t shown;
    memcpy(&shown, out, PIXEL);
    const uint32_t alpha = source >> 24;  // the fourth byte
    const uint32_t keep = 0u - ((alpha + 0xFF) >> 8);  // all ones unless alpha is 0
    shown = (source & keep) | (shown & ~keep);
    memcpy(out, &shown, PIXEL);
}

struct NeedleBox {
    int32_t dx_lo, dx_hi, dy_lo, dy_hi;  // offsets of the box's pixels from the needle's position
};

// Every pixel of the box the exact way.
void draw_exactly(Picture& frame, const NeedlePicture& needle, const InverseTurn& t, PanelPoint position,
                  const NeedleBox& box, TouchedRows* touched) {
    for (int32_t dy = box.dy_lo; dy <= box.dy_hi; ++dy) {
        if (touched) touched->push_back({position.y + dy, position.x + box.dx_lo, position.x + box.dx_hi + 1});
        uint8_t* out = row_of(frame, position.y + dy) + size_t(position.x + box.dx_lo) * PIXEL;
        for (int32_t dx = box.dx_lo; dx <= box.dx_hi; ++dx, out += PIXEL) {
            int32_t ix, iy;
            exact_source(t, dx, dy, ix, iy);
            show(out, bordered_pixel(needle, ix, iy));
        }
    }
}

}  // namespace

namespace {

// The bitmap's own direction (right) is 90 degrees; the turn is the rest. In
// y-down coordinates a positive turn is clockwise on screen.
void turn_of(double angle, double& s, double& c) {
    const double turn = stored(((long double)angle - 90.0L) * (long double)PI / 180.0L);
    sincos(turn, &s, &c);
}

}  // namespace

PanelRect needle_box(const NeedlePicture& needle, PanelPoint pivot, PanelPoint position, double angle) {
    if (needle.hull.empty() || needle.hull.size() > MAX_HULL) return {};
    double s, c;
    turn_of(angle, s, c);
    TurnedHull hull;
    turn_hull(needle, c, s, pivot, hull);
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (size_t i = 0; i < hull.count; ++i) {
        min_x = std::min(min_x, hull.points[i].x);
        max_x = std::max(max_x, hull.points[i].x);
        min_y = std::min(min_y, hull.points[i].y);
        max_y = std::max(max_y, hull.points[i].y);
    }
    // A frame pixel samples the picture at its offset from the position: the
    // offsets the turned hull holds.
    const int left = int(ceil(min_x)), right = int(floor(max_x));
    const int top = int(ceil(min_y)), bottom = int(floor(max_y));
    if (left > right || top > bottom) return {};
    return {position.x + left, position.y + top, right - left + 1, bottom - top + 1};
}

bool needle_covers(const NeedlePicture& needle, PanelPoint pivot, PanelPoint position, double angle, int32_t x,
                   int32_t y) {
    double s, c;
    turn_of(angle, s, c);
    int32_t ix, iy;
    exact_source({c, s, double(pivot.x), double(pivot.y)}, x - position.x, y - position.y, ix, iy);
    if (ix < 0 || iy < 0 || ix >= needle.width || iy >= needle.height) return false;
    return (bordered_pixel(needle, ix, iy) >> 24) != 0;
}

void draw_needle(Picture& frame, const NeedlePicture& needle, PanelPoint pivot, PanelPoint position, double angle,
                 TouchedRows* touched) {
    double s, c;
    turn_of(angle, s, c);

    // Frame area the turned bitmap can cover: its corners, turned, and a
    // pixel more each way.
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (double cx : {-0.5 - pivot.x, needle.width - 0.5 - pivot.x}) {
        for (double cy : {-0.5 - pivot.y, needle.height - 0.5 - pivot.y}) {
            const double x = c * cx - s * cy;
            const double y = s * cx + c * cy;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    const double left = std::max(0.0, floor(position.x + min_x) - 1);
    const double right = std::min(frame.width - 1.0, ceil(position.x + max_x) + 1);
    const double top = std::max(0.0, floor(position.y + min_y) - 1);
    const double bottom = std::min(frame.height - 1.0, ceil(position.y + max_y) + 1);
    if (!(left <= right && top <= bottom) || needle.hull.empty()) return;  // off the frame, no angle, or see-through

    const int64_t box_dx_lo = int64_t(left) - position.x, box_dx_hi = int64_t(right) - position.x;
    const int64_t box_dy_lo = int64_t(top) - position.y, box_dy_hi = int64_t(bottom) - position.y;
    const int64_t reach = std::max(std::abs(box_dx_lo), std::abs(box_dx_hi)) +
                          std::max(std::abs(box_dy_lo), std::abs(box_dy_hi));
    if (reach > INT32_MAX / 2) return;  // a pivot a world away
    const NeedleBox box{int32_t(box_dx_lo), int32_t(box_dx_hi), int32_t(box_dy_lo), int32_t(box_dy_hi)};
    const InverseTurn t{c, s, double(pivot.x), double(pivot.y)};
    if (reach >= MAX_REACH || needle.width >= MAX_SIDE || needle.height >= MAX_SIDE ||
        !fpu_rounds_to_nearest_double())
        return draw_exactly(frame, needle, t, position, box, touched);

    const int64_t fixed_c = to_fixed(c), fixed_s = to_fixed(s);
    const int64_t origin_x = to_fixed(pivot.x + 0.5L), origin_y = to_fixed(pivot.y + 0.5L);
    const int32_t step_x = nearest_integer(c * 65536.0), step_y = nearest_integer(-s * 65536.0);
    if (needle.hull.size() > MAX_HULL) return draw_exactly(frame, needle, t, position, box, touched);
    TurnedHull hull;
    turn_hull(needle, c, s, pivot, hull);
    HullSide one_side(hull, true), other_side(hull, false);
    // Rows reaching past the hull's top and bottom by less than a pixel are
    // walked as its top and bottom rows.
    const double hull_top = hull.points[hull.top].y, hull_bottom = hull.points[hull.bottom].y;
    // Every sum a row's span reaches lies within three pixels of the hull,
    // so inside the picture's border.
    const uint32_t* const origin = needle.pixels.data() + NeedlePicture::BORDER * (needle.stride + 1);
    const int32_t stride = needle.stride;

    const int32_t dy_first = std::max(box.dy_lo, int32_t(floor(hull_top)));
    const int32_t dy_last = std::min(box.dy_hi, int32_t(ceil(hull_bottom)));
    for (int32_t dy = dy_first; dy <= dy_last; ++dy) {
        const double y = std::clamp(double(dy), hull_top, hull_bottom);
        const int32_t x_one = nearest_integer(one_side.x_at(y)), x_other = nearest_integer(other_side.x_at(y));
        // A pixel more each way, for the ends' rounding.
        const int32_t first = std::max(box.dx_lo, std::min(x_one, x_other) - 1);
        const int32_t last = std::min(box.dx_hi, std::max(x_one, x_other) + 1);
        if (first > last) continue;
        if (touched) touched->push_back({position.y + dy, position.x + first, position.x + last + 1});
        int64_t start_x = origin_x + first * fixed_c + dy * fixed_s;
        int64_t start_y = origin_y - first * fixed_s + dy * fixed_c;
        uint8_t* const row = row_of(frame, position.y + dy) + size_t(position.x) * PIXEL;
        for (int32_t from = first; from <= last; from += CHUNK) {
            const int32_t to = std::min(last, from + CHUNK - 1);
            int32_t fine_x = int32_t((start_x + (1 << 15)) >> 16), fine_y = int32_t((start_y + (1 << 15)) >> 16);
            start_x += CHUNK * fixed_c;
            start_y -= CHUNK * fixed_s;
            for (int32_t dx = from; dx <= to; ++dx, fine_x += step_x, fine_y += step_y) {
                uint32_t source;
                if (uint16_t(fine_x + GUARD) < 2 * GUARD || uint16_t(fine_y + GUARD) < 2 * GUARD) [[unlikely]] {
                    int32_t ix, iy;
                    exact_source(t, dx, dy, ix, iy);
                    source = bordered_pixel(needle, ix, iy);
                } else {
                    source = origin[(fine_y >> 16) * stride + (fine_x >> 16)];
                }
                show(row + dx * int32_t(PIXEL), source);
            }
        }
    }
}

namespace {

// The convex hull of the corners of each row's opaque extent, which holds
// every opaque pixel's square: Andrew's monotone chain, collinear corners
// left out.
void find_hull(const Picture& picture, std::vector<NeedlePicture::Corner>& hull) {
    using Corner = NeedlePicture::Corner;
    std::vector<Corner> corners;
    for (int y = 0; y < picture.height; ++y) {
        int x0 = -1, x1 = -1;
        for (int x = 0; x < picture.width; ++x) {
            if (row_of(picture, y)[size_t(x) * PIXEL + 3] == 0) continue;
            if (x0 < 0) x0 = x;
            x1 = x + 1;
        }
        if (x0 >= 0) corners.insert(corners.end(), {{x0, y}, {x1, y}, {x0, y + 1}, {x1, y + 1}});
    }
    hull.clear();
    if (corners.empty()) return;
    auto before = [](const Corner& a, const Corner& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    std::sort(corners.begin(), corners.end(), before);
    auto turn = [](const Corner& o, const Corner& a, const Corner& b) {
        return int64_t(a.x - o.x) * (b.y - o.y) - int64_t(a.y - o.y) * (b.x - o.x);
    };
    for (int pass = 0; pass < 2; ++pass) {  // one chain along the bottom, one back along the top
        const size_t base = hull.size();
        for (size_t i = 0; i < corners.size(); ++i) {
            const Corner& c = pass == 0 ? corners[i] : corners[corners.size() - 1 - i];
            while (hull.size() >= base + 2 && turn(hull[hull.size() - 2], hull.back(), c) <= 0) hull.pop_back();
            hull.push_back(c);
        }
        hull.pop_back();  // the other chain starts there
    }
}

}  // namespace

TouchedRows& KeptFrame::start(Picture& frame, int width, int height) {
    if (!(next_ == drawn_) || settled_.width != width || settled_.height != height || settled_.rgba.empty()) {
        std::swap(drawn_, next_);
        bool started = false;
        for (const Layer& layer : drawn_) {
            if (layer.hidden) continue;
            if (started) {
                draw_image(settled_, *layer.image, layer.at);
            } else {
                start_frame(settled_, width, height, layer.image, layer.at);
                started = true;
            }
        }
        if (!started) start_frame(settled_, width, height);
        frame_follows_ = false;
    }
    anew_ = !(frame_follows_ && frame.width == width && frame.height == height);
    if (!anew_) {
        for (const TouchedRow& row : touched_) {
            const size_t at = (size_t(row.y) * width + row.begin) * PIXEL;
            memcpy(frame.rgba.data() + at, settled_.rgba.data() + at, size_t(row.end - row.begin) * PIXEL);
        }
        std::swap(restored_, touched_);
    } else {
        frame.width = width;
        frame.height = height;
        frame.rgba.assign(settled_.rgba.begin(), settled_.rgba.end());
        restored_.clear();
    }
    touched_.clear();
    frame_follows_ = true;
    return touched_;
}

void KeptFrame::forget() {
    drawn_.clear();
    settled_.rgba.clear();
    touched_.clear();
    restored_.clear();
    frame_follows_ = false;
    anew_ = true;
}

void KeptFrame::changes(RowSpans& out) const {
    if (anew_) return out.fill(settled_.width, settled_.height);
    out.clear(settled_.height);
    for (const TouchedRows* rows : {&restored_, &touched_})
        for (const TouchedRow& row : *rows) out.add(row.y, row.begin, row.end);
}

void make_needle_picture(const Picture& picture, NeedlePicture& needle) {
    constexpr int B = NeedlePicture::BORDER;
    needle.width = picture.width;
    needle.height = picture.height;
    needle.stride = picture.width + 2 * B;
    needle.pixels.assign(size_t(needle.stride) * (picture.height + 2 * B), 0);
    for (int y = 0; y < picture.height; ++y)
        memcpy(&needle.pixels[size_t(y + B) * needle.stride + B], row_of(picture, y), size_t(picture.width) * PIXEL);
    find_hull(picture, needle.hull);
}

void draw_needle(Picture& frame, const Picture& image, PanelPoint pivot, PanelPoint position, double angle) {
    NeedlePicture needle;
    make_needle_picture(image, needle);
    draw_needle(frame, needle, pivot, position, angle);
}

}  // namespace panelhost
