#include "renderer.h"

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

void draw_image(Picture& frame, const LoadedImage& image, PanelPoint at) {
    const Picture& picture = image.picture;
    const int64_t y_begin = std::max<int64_t>(0, -int64_t(at.y));
    const int64_t y_end = std::min<int64_t>(picture.height, int64_t(frame.height) - at.y);
    // Image columns that land inside the frame.
    const int64_t x_begin = -int64_t(at.x), x_end = int64_t(frame.width) - at.x;
    const OpaqueRuns& runs = image.runs;
    for (int64_t y = y_begin; y < y_end; ++y) {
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
// s dy and c dy stored as doubles once a row and each sum stored as a double
// before its floor.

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

// `s_dy` and `c_dy` are the row's stored(s * dy) and stored(c * dy).
void exact_source(const InverseTurn& t, int32_t dx, double s_dy, double c_dy, int32_t& ix, int32_t& iy) {
    const long double x = dx;
    ix = floor_int(stored(((t.c * x + t.pivot_x) + s_dy) + 0.5L));
    iy = floor_int(stored(((t.pivot_y - t.s * x) + c_dy) + 0.5L));
}

// --- The same by fixed-point steps --------------------------------------------
//
// Along a row both sums grow by a constant step, so they are carried as 32.32
// fixed point and the pixel index is the upper word. A start is computed
// afresh every MAX_STEPS pixels, so a sum is off by at most
// (MAX_STEPS + 1) * 2^-32 < 2^-19 of a pixel; wherever the fraction lies within
// GUARD (2^-16) of a whole pixel, the exact mapping decides instead. So every
// pixel samples exactly what the exact mapping samples.

constexpr long double FIXED_ONE = 4294967296.0L;  // 2^32
constexpr uint32_t GUARD = 1u << 16;
constexpr int32_t MAX_STEPS = 4096;

int64_t to_fixed(long double v) { return int64_t(v * FIXED_ONE); }

bool near_whole(int64_t fixed) { return uint32_t(uint32_t(fixed) + GUARD) < 2 * GUARD; }

// The error bound above holds while the FPU rounds to at least double
// precision, its setting unless some code lowered it; otherwise every pixel
// is mapped exactly.
bool fpu_keeps_double_precision() {
#if defined(__i386__)
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return ((control >> 8) & 3) >= 2;  // precision control: 2 is 53 bits, 3 is 64
#else
    return true;
#endif
}

// Narrows the row's [lo, hi] (as dx) to where 0 <= base + slope dx < limit
// can hold, widened by two pixels, far more than the sums' rounding.
void narrow(double& lo, double& hi, double base, double slope, int limit) {
    if (fabs(slope) < 1e-6) {
        // The sum hardly moves along the row.
        if (base < -1.0 || base > limit + 1.0) hi = lo - 1;
        return;
    }
    double a = -base / slope, b = (limit - base) / slope;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a - 2);
    hi = std::min(hi, b + 2);
}

}  // namespace

void draw_needle(Picture& frame, const Picture& image, PanelPoint pivot, PanelPoint position, double angle) {
    // The bitmap's own direction (right) is 90 degrees; turn by the rest.
    // In y-down coordinates a positive turn is clockwise on screen.
    const double turn = stored(((long double)angle - 90.0L) * (long double)PI / 180.0L);
    double s, c;
    sincos(turn, &s, &c);

    // Frame area the turned bitmap can cover: its corners, turned, and a
    // pixel more each way.
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (double cx : {-0.5 - pivot.x, image.width - 0.5 - pivot.x}) {
        for (double cy : {-0.5 - pivot.y, image.height - 0.5 - pivot.y}) {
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
    if (!(left <= right && top <= bottom)) return;  // off the frame (or no angle)

    const InverseTurn t{c, s, double(pivot.x), double(pivot.y)};
    const bool stepping = fpu_keeps_double_precision();
    const int64_t step_x = to_fixed(c), step_y = to_fixed(-s);
    const uint32_t width = uint32_t(image.width), height = uint32_t(image.height);
    const uint8_t* pixels = image.rgba.data();

    for (int32_t fy = int32_t(top); fy <= int32_t(bottom); ++fy) {
        const int32_t dy = fy - position.y;
        const double s_dy = stored((long double)s * dy), c_dy = stored((long double)c * dy);
        // The sums at dx = 0; each grows by c (x) and -s (y) a pixel.
        const long double base_x = (long double)pivot.x + (long double)s * dy + 0.5L;
        const long double base_y = (long double)pivot.y + (long double)c * dy + 0.5L;
        double lo = left - position.x, hi = right - position.x;
        narrow(lo, hi, double(base_x), c, image.width);
        narrow(lo, hi, double(base_y), -s, image.height);
        if (!(lo <= hi)) continue;
        const int32_t first = int32_t(ceil(lo)), last = int32_t(floor(hi));
        uint8_t* out = row_of(frame, fy) + size_t(position.x + first) * PIXEL;
        for (int32_t start = first; start <= last; start += MAX_STEPS) {
            const int32_t end = std::min(last, start + MAX_STEPS - 1);
            int64_t sum_x = to_fixed(base_x + (long double)c * start);
            int64_t sum_y = to_fixed(base_y - (long double)s * start);
            for (int32_t dx = start; dx <= end; ++dx, sum_x += step_x, sum_y += step_y, out += PIXEL) {
                int32_t ix = int32_t(sum_x >> 32), iy = int32_t(sum_y >> 32);
                if (!stepping || near_whole(sum_x) || near_whole(sum_y)) exact_source(t, dx, s_dy, c_dy, ix, iy);
                if (uint32_t(ix) >= width || uint32_t(iy) >= height) continue;
                const uint8_t* src = pixels + (size_t(iy) * width + uint32_t(ix)) * PIXEL;
                if (src[3] != 0) memcpy(out, src, PIXEL);
            }
        }
    }
}

}  // namespace panelhost
