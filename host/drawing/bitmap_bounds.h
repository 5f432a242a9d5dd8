// What every bitmap the host reads (a gauge's resources, a window's
// background file) is held to before a pixel of it is touched, and what its
// pixels mean.
#pragma once

#include <stdint.h>

#include <string>

namespace panelhost {

// Empty when each side is 1 to `max_side` pixels and the rows the header
// declares (`height` rows of `width` pixels at `bits` each, every row padded
// to 4 bytes) lie from byte `pixels_at` inside the `size` bytes the bitmap
// has; otherwise why not, e.g. "8192 x 8192 pixels; a side is 1 to 4096".
std::string bitmap_bounds_error(int64_t width, int64_t height, uint32_t bits, uint64_t pixels_at, uint64_t size,
                                int max_side);

// A bitmap carries no alpha: pure black is see-through, every other colour
// opaque. The alpha of the RGBA pixel it becomes.
inline uint8_t bitmap_alpha(uint8_t r, uint8_t g, uint8_t b) { return (r | g | b) ? 255 : 0; }

}  // namespace panelhost
