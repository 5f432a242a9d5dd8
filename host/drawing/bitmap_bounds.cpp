/*
 * Holds a bitmap's declared size against the bytes present, returning the reason for refusal as
 * text. The side check comes first, since the row arithmetic relies on it.
 */
#include "drawing/bitmap_bounds.h"

namespace panelhost {

std::string bitmap_bounds_error(int64_t width, int64_t height, uint32_t bits, uint64_t pixels_at, uint64_t size,
                                int max_side) {
    if (width < 1 || height < 1 || width > max_side || height > max_side)
        return std::to_string(width) + " x " + std::to_string(height) + " pixels; a side is 1 to " +
               std::to_string(max_side);
    // Both sides are small here, so none of this can overflow.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t rows = stride * uint64_t(height);
    // Subtracting once pixels_at is known to be within size cannot wrap, as pixels_at + rows
    // could.
    if (pixels_at > size || rows > size - pixels_at)
        return "its pixels run past its end (" + std::to_string(height) + " rows of " + std::to_string(stride) +
               " bytes from byte " + std::to_string(pixels_at) + ", and it has " + std::to_string(size) + " bytes)";
    return {};
}

}  // namespace panelhost
