#include "renderer.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace panelhost {

uint32_t Picture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

namespace {

void copy_pixel(Picture& frame, int fx, int fy, const Picture& image, int ix, int iy) {
    const uint8_t* src = &image.rgba[(size_t(iy) * image.width + ix) * 4];
    if (src[3] == 0) return;
    memcpy(&frame.rgba[(size_t(fy) * frame.width + fx) * 4], src, 4);
}

}  // namespace

void draw_image(Picture& frame, const Picture& image, PanelPoint at) {
    for (int y = 0; y < image.height; ++y) {
        const int fy = at.y + y;
        if (fy < 0 || fy >= frame.height) continue;
        for (int x = 0; x < image.width; ++x) {
            const int fx = at.x + x;
            if (fx >= 0 && fx < frame.width) copy_pixel(frame, fx, fy, image, x, y);
        }
    }
}

void draw_needle(Picture& frame, const Picture& image, PanelPoint pivot, PanelPoint position, double angle) {
    // The bitmap's own direction (right) is 90 degrees; turn by the rest.
    // In y-down coordinates a positive turn is clockwise on screen.
    const double turn = (angle - 90.0) * 3.14159265358979323846 / 180.0;
    const double c = cos(turn);
    const double s = sin(turn);

    // Frame area the turned bitmap can cover: its corners, turned.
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
    const int x0 = std::max(0, int(floor(position.x + min_x)) - 1);
    const int x1 = std::min(frame.width - 1, int(ceil(position.x + max_x)) + 1);
    const int y0 = std::max(0, int(floor(position.y + min_y)) - 1);
    const int y1 = std::min(frame.height - 1, int(ceil(position.y + max_y)) + 1);

    for (int fy = y0; fy <= y1; ++fy) {
        for (int fx = x0; fx <= x1; ++fx) {
            const double dx = fx - position.x;
            const double dy = fy - position.y;
            // Inverse turn back into the bitmap.
            const int ix = int(floor(pivot.x + c * dx + s * dy + 0.5));
            const int iy = int(floor(pivot.y - s * dx + c * dy + 0.5));
            if (ix >= 0 && iy >= 0 && ix < image.width && iy < image.height) copy_pixel(frame, fx, fy, image, ix, iy);
        }
    }
}

}  // namespace panelhost
