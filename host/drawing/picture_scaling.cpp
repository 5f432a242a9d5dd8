#include "drawing/picture_scaling.h"

#include <utility>

#include <string.h>

#include <algorithm>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace panelhost {

namespace {

// x * a / 255, rounded.
uint8_t times(uint8_t x, uint8_t a) {
    const unsigned v = unsigned(x) * a + 128;
    return uint8_t((v + (v >> 8)) >> 8);
}

}  // namespace

void premultiply(Picture& picture) {
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        uint8_t* p = &picture.rgba[i];
        if (p[3] == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = times(p[c], p[3]);
    }
}

void unpremultiply(const Picture& premultiplied, Picture& out) {
    out.width = premultiplied.width;
    out.height = premultiplied.height;
    out.rgba.resize(premultiplied.rgba.size());
    for (size_t i = 0; i + 3 < premultiplied.rgba.size(); i += 4) {
        const uint8_t* p = &premultiplied.rgba[i];
        uint8_t* q = &out.rgba[i];
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) q[c] = a == 255 ? p[c] : a == 0 ? 0 : uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
        q[3] = p[3];
    }
}

void fill(Picture& picture, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(size_t(width) * height * 4);
    const uint8_t pixel[4] = {times(r, a), times(g, a), times(b, a), a};
    for (size_t i = 0; i < picture.rgba.size(); i += 4) memcpy(&picture.rgba[i], pixel, 4);
}

bool scale_premultiplied(const Picture& in, int width, int height, Picture& out) {
    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * height * 4);
    if (in.width == width && in.height == height) {
        out.rgba = in.rgba;
        return true;
    }
    // Premultiplied input: alpha is resampled like the colours, so the
    // resizer must not weight by it again.
    if (!stbir_resize_uint8_generic(in.rgba.data(), in.width, in.height, 0, out.rgba.data(), width, height, 0, 4, 3,
                                    STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                    STBIR_COLORSPACE_LINEAR, nullptr))
        return false;
    // The cubic filters overshoot at hard edges; premultiplied colour may not
    // exceed its alpha.
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        uint8_t* p = &out.rgba[i];
        for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
    }
    return true;
}

void draw_over(Picture& canvas, const Picture& image, int x, int y) {
    const int x0 = std::max(0, x), x1 = std::min(canvas.width, x + image.width);
    const int y0 = std::max(0, y), y1 = std::min(canvas.height, y + image.height);
    for (int cy = y0; cy < y1; ++cy) {
        const uint8_t* src = &image.rgba[(size_t(cy - y) * image.width + (x0 - x)) * 4];
        uint8_t* dst = &canvas.rgba[(size_t(cy) * canvas.width + x0) * 4];
        for (int cx = x0; cx < x1; ++cx, src += 4, dst += 4) {
            const uint8_t a = src[3];
            if (a == 255) {
                memcpy(dst, src, 4);
            } else if (a != 0) {
                const uint8_t keep = uint8_t(255 - a);
                for (int c = 0; c < 4; ++c) dst[c] = uint8_t(std::min(255, src[c] + times(dst[c], keep)));
            }
        }
    }
}

bool update_scaled(ScaledFrame& last, const Picture& straight, const PanelRect& rect, bool& remade) {
    remade = false;
    if (straight.width <= 0 || straight.height <= 0) return false;
    if (last.scaled.width == rect.width && last.scaled.height == rect.height && last.source.width == straight.width &&
        last.source.height == straight.height && last.source.rgba == straight.rgba)
        return true;
    remade = true;
    Picture premultiplied = straight;
    premultiply(premultiplied);
    if (premultiplied.width == rect.width && premultiplied.height == rect.height) {
        last.scaled = std::move(premultiplied);
    } else if (!scale_premultiplied(premultiplied, rect.width, rect.height, last.scaled)) {
        last = {};
        return false;
    }
    last.source = straight;
    return true;
}

}  // namespace panelhost
