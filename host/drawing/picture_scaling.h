// Scaling pictures and laying them over one another to make a panel window.
//
// A gauge's frame holds straight RGBA whose see-through pixels are black with
// alpha 0. Resampled as it stands, that black would bleed into every edge; so
// pictures are premultiplied (colour times alpha) before they are resampled
// and laid over the window, and the window is turned back to straight RGBA
// only for looking at. See-through pixels add nothing to their neighbours,
// and a pixel whose neighbourhood is all see-through stays see-through.
#pragma once

#include <stdint.h>

#include "drawing/host_image.h"
#include "drawing/resampler.h"
#include "drawing/row_spans.h"

namespace panelhost {

// Straight RGBA into premultiplied, in place, and back into `out`.
void premultiply(Picture& picture);
void unpremultiply(const Picture& premultiplied, Picture& out);
// The same for the pixels `where` holds only; `out` is the same size.
void unpremultiply(const Picture& premultiplied, Picture& out, const RowSpans& where);

// A premultiplied `width` x `height` picture of one colour.
void fill(Picture& picture, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// `in` (premultiplied) resampled to `width` x `height` into `out`: Catmull-Rom
// when enlarging, Mitchell when shrinking (stb_image_resize's choices),
// edges clamped, colour kept within alpha. False if the resizer refuses.
bool scale_premultiplied(const Picture& in, int width, int height, Picture& out);

// `image` (premultiplied) laid over `canvas` (premultiplied) with its top-left
// pixel at (x, y), clipped to the canvas, and to `clip` when given.
void draw_over(Picture& canvas, const Picture& image, int x, int y);
void draw_over(Picture& canvas, const Picture& image, int x, int y, const PanelRect& clip);

// A gauge's frame as last laid over a window: premultiplied and scaled to its
// rectangle, made again only where the frame changed. Resampling costs far
// more than comparing pixels, and from one step to the next a gauge's frame
// changes where its needles were and are, if anywhere.
class ScaledPicture {
public:
    // Makes scaled() the straight-RGBA picture `frame` premultiplied and
    // scaled to `width` x `height`. `may_differ`, when given, holds every
    // pixel in which `frame` may differ from the frame last given at these
    // sizes (outside it they are the same); `made` gets the pixels of
    // scaled() that changed. False when the resizer refuses.
    bool update(const Picture& frame, int width, int height, const RowSpans* may_differ, RowSpans& made);
    const Picture& scaled() const { return scaled_; }
    bool empty() const { return scaled_.rgba.empty(); }
    void clear() { *this = {}; }

private:
    Picture source_;         // straight, as last given
    Picture premultiplied_;  // the same premultiplied
    Picture scaled_;
    Resampler resampler_;
    RowSpans differ_;
};

}  // namespace panelhost
