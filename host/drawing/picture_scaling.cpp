/*
 * Scales and layers RGBA pictures whose colours are premultiplied by alpha, and converts to and
 * from that form. Scaling and drawing work on premultiplied pixels, so a see-through pixel's
 * colour adds nothing to the result. ScaledPicture keeps the last frame, its premultiplied copy
 * and the scaled result together; update() compares a new frame with the first and carries only
 * the changed spans through the other two, so the three must always describe the same frame.
 */
#include "drawing/picture_scaling.h"

#include <string.h>

#include <algorithm>

namespace panelhost {

namespace {

constexpr size_t PIXEL = 4;

// x * a / 255, rounded.
uint8_t times(uint8_t x, uint8_t a) {
    // Divides by 255 without a division: 200 at alpha 128 gives 25600 + 128 = 25728, adding its
    // high byte 100 makes 25828, and the shift leaves 100 (exactly 100.39).
    const unsigned v = unsigned(x) * a + 128;
    return uint8_t((v + (v >> 8)) >> 8);
}

void premultiply_pixels(const uint8_t* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count * PIXEL; i += PIXEL) {
        const uint8_t a = in[i + 3];
        if (a == 255) {
            memcpy(out + i, in + i, PIXEL);
            continue;
        }
        for (int c = 0; c < 3; ++c) out[i + c] = times(in[i + c], a);
        out[i + 3] = a;
    }
}

void unpremultiply_pixels(const uint8_t* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count * PIXEL; i += PIXEL) {
        const unsigned a = in[i + 3];
        if (a == 255) {
            memcpy(out + i, in + i, PIXEL);
            continue;
        }
        // Adding a / 2 rounds to nearest, and the cap catches a channel greater than its alpha.
        // The way back is not exact: 200 at alpha 128 was stored as 100 and returns as 199. At
        // alpha 0 the colour is lost and black is given.
        for (int c = 0; c < 3; ++c) out[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (in[i + c] * 255u + a / 2) / a));
        out[i + 3] = uint8_t(a);
    }
}

// The pixels of `where` copied from `from` into `to` (both the same size),
// premultiplied on the way when `premultiplied`.
void copy_spans(const Picture& from, Picture& to, const RowSpans& where, bool premultiplied) {
    // The last row is included, while a span's end column is not.
    for (int y = where.first_row(); y <= where.last_row(); ++y)
        for (const Span& s : where.row(y)) {
            const size_t at = (size_t(y) * from.width + s.begin) * PIXEL, count = size_t(s.end - s.begin);
            if (premultiplied) premultiply_pixels(from.rgba.data() + at, to.rgba.data() + at, count);
            else memcpy(to.rgba.data() + at, from.rgba.data() + at, count * PIXEL);
        }
}

}  // namespace

void premultiply(Picture& picture) {
    premultiply_pixels(picture.rgba.data(), picture.rgba.data(), picture.rgba.size() / PIXEL);
}

void unpremultiply(const Picture& premultiplied, Picture& out) {
    out.width = premultiplied.width;
    out.height = premultiplied.height;
    out.rgba.resize(premultiplied.rgba.size());
    unpremultiply_pixels(premultiplied.rgba.data(), out.rgba.data(), premultiplied.rgba.size() / PIXEL);
}

// Writes only the spans and resizes nothing, so `out` must already have the size of
// `premultiplied`; pixels outside the spans keep what they held.
void unpremultiply(const Picture& premultiplied, Picture& out, const RowSpans& where) {
    for (int y = where.first_row(); y <= where.last_row(); ++y)
        for (const Span& s : where.row(y)) {
            const size_t at = (size_t(y) * premultiplied.width + s.begin) * PIXEL;
            unpremultiply_pixels(premultiplied.rgba.data() + at, out.rgba.data() + at, size_t(s.end - s.begin));
        }
}

// Takes a straight colour and stores it premultiplied: white at alpha 128 is held as 128, 128,
// 128, 128.
void fill(Picture& picture, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(size_t(width) * height * PIXEL);
    const uint8_t pixel[4] = {times(r, a), times(g, a), times(b, a), a};
    for (size_t i = 0; i < picture.rgba.size(); i += PIXEL) memcpy(&picture.rgba[i], pixel, PIXEL);
}

// `in` must be premultiplied already. When the resampler refuses the sizes, the result is false
// and `out` is left untouched.
bool scale_premultiplied(const Picture& in, int width, int height, Picture& out) {
    if (in.width == width && in.height == height) {
        out = in;
        return true;
    }
    Resampler resampler;
    if (!resampler.set_sizes(in.width, in.height, width, height)) return false;
    resampler.resample(in, out);
    return true;
}

void draw_over(Picture& canvas, const Picture& image, int x, int y) {
    draw_over(canvas, image, x, y, {0, 0, canvas.width, canvas.height});
}

void draw_over(Picture& canvas, const Picture& image, int x, int y, const PanelRect& clip) {
    // The overlap of canvas, image and clip. With x = -3 drawing starts at canvas column 0 and
    // image column 3.
    const int x0 = std::max({0, x, clip.x}), x1 = std::min({canvas.width, x + image.width, clip.x + clip.width});
    const int y0 = std::max({0, y, clip.y}), y1 = std::min({canvas.height, y + image.height, clip.y + clip.height});
    for (int cy = y0; cy < y1; ++cy) {
        const uint8_t* src = &image.rgba[(size_t(cy - y) * image.width + (x0 - x)) * PIXEL];
        uint8_t* dst = &canvas.rgba[(size_t(cy) * canvas.width + x0) * PIXEL];
        for (int cx = x0; cx < x1; ++cx, src += PIXEL, dst += PIXEL) {
            const uint8_t a = src[3];
            if (a == 255) {
                memcpy(dst, src, PIXEL);
            } else if (a != 0) {
                // What the image lets through of the canvas, applied to alpha as well as colour.
                // 100 at alpha 128 over 200 keeps 127 / 255 of it: 100 + 100 = 200.
                const uint8_t keep = uint8_t(255 - a);
                for (int c = 0; c < 4; ++c) dst[c] = uint8_t(std::min(255, src[c] + times(dst[c], keep)));
            }
        }
    }
}

// `frame` has straight alpha, and `made` receives the spans of the scaled picture that were
// redone. A change outside `may_differ` goes unnoticed, so the caller must name every place that
// may have changed; null compares the whole frame.
bool ScaledPicture::update(const Picture& frame, int width, int height, const RowSpans* may_differ, RowSpans& made) {
    made.clear(height);
    if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0) return false;
    const bool same_size = frame.width == width && frame.height == height;
    if (source_.width != frame.width || source_.height != frame.height || scaled_.width != width ||
        scaled_.height != height) {
        // Anew: nothing to compare with.
        source_ = frame;
        premultiplied_ = frame;
        premultiply(premultiplied_);
        if (same_size) {
            scaled_ = premultiplied_;
        } else if (!resampler_.set_sizes(frame.width, frame.height, width, height)) {
            // source_ already holds the new frame but scaled_ was not made from it, so the pair
            // must not be left for the next call to compare with.
            clear();
            return false;
        } else {
            resampler_.resample(premultiplied_, scaled_);
        }
        made.fill(width, height);
        return true;
    }
    RowSpans everywhere;
    if (!may_differ) everywhere.fill(frame.width, frame.height);
    find_changes(source_, frame, may_differ ? *may_differ : everywhere, differ_);
    // Nothing changed: true with `made` empty, unlike the false of a refused size.
    if (differ_.empty()) return true;
    // Must come after find_changes(), which needs the old frame in source_ to compare with.
    copy_spans(frame, source_, differ_, false);
    copy_spans(frame, premultiplied_, differ_, true);
    // At equal sizes the resampler was never given these sizes, so the spans are copied one to one
    // and are themselves what was made.
    if (same_size) {
        copy_spans(premultiplied_, scaled_, differ_, false);
        for (int y = differ_.first_row(); y <= differ_.last_row(); ++y) made.add(y, differ_.row(y));
        return true;
    }
    // Relies on the sizes set when the picture was last made anew; a change of any size goes
    // through that branch first.
    resampler_.update(premultiplied_, differ_, scaled_, made);
    return true;
}

}  // namespace panelhost
