// Scaling pictures and laying them over one another to make a panel window.
//
// A gauge's frame holds straight RGBA whose see-through pixels are black with
// alpha 0. Resampled as it stands, that black would bleed into every edge; so
// pictures are premultiplied (colour times alpha) before they are resampled
// and laid over the window, and the window is turned back to straight RGBA
// only for looking at. See-through pixels add nothing to their neighbours,
// and a pixel whose neighbourhood is all see-through stays see-through.
#pragma once

#include "drawing/host_image.h"

namespace panelhost {

struct PanelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px - x < width && py - y < height; }
};

// Straight RGBA into premultiplied, in place, and back into `out`.
void premultiply(Picture& picture);
void unpremultiply(const Picture& premultiplied, Picture& out);

// A premultiplied `width` x `height` picture of one colour.
void fill(Picture& picture, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// `in` (premultiplied) resampled to `width` x `height` into `out`: Catmull-Rom
// when enlarging, Mitchell when shrinking (stb_image_resize's choices),
// edges clamped, colour kept within alpha. False if the resizer refuses.
bool scale_premultiplied(const Picture& in, int width, int height, Picture& out);

// `image` (premultiplied) laid over `canvas` (premultiplied) with its top-left
// pixel at (x, y), clipped to the canvas.
void draw_over(Picture& canvas, const Picture& image, int x, int y);

// A gauge's frame as last laid over a window, premultiplied and scaled to its
// rectangle. Resampling costs far more than comparing frames, and a gauge's
// frame often stays the same from one step to the next.
struct ScaledFrame {
    Picture source;  // the straight frame it was made from
    Picture scaled;  // premultiplied, at the rectangle's size
};

// Makes `last` the straight-RGBA picture `straight` (a gauge's frame)
// premultiplied and scaled to `rect`'s size, unless it already is: `remade`
// says whether it had to be made again. False when the resizer refuses.
bool update_scaled(ScaledFrame& last, const Picture& straight, const PanelRect& rect, bool& remade);

}  // namespace panelhost
