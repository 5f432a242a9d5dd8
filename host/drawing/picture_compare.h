// Two pictures compared as screenshot tests compare them: pixel by pixel, by
// a colour distance weighted as the eye weighs brightness and hue (the YIQ
// distance pixelmatch uses), so that a change too small to see is not a
// difference, while a needle one pixel off is.
#pragma once

#include <stdint.h>

#include "drawing/host_image.h"

namespace panelhost {

// 0.1 lets through what the eye barely tells apart; 0 only the same colour.
inline constexpr double DEFAULT_COLOUR_THRESHOLD = 0.1;

struct PictureDifference {
    bool same_size = false;
    uint64_t differing = 0;  // pixels further apart than the threshold
    // The smallest box holding every differing pixel, inclusive; meaningful
    // when differing > 0.
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Compares `actual` with `expected`, pixel against pixel. Each pixel is laid
// over white by its alpha; two differ when their YIQ distance, as a fraction
// of the greatest there is (black against white is 1), exceeds `threshold`
// (0 to 1). Pictures of two sizes
// differ as a whole: same_size is false and nothing else is counted.
PictureDifference compare_pictures(const Picture& expected, const Picture& actual, double threshold);

// A picture of where they differ, over a faded, grey copy of `expected`: a
// differing pixel that is lighter in `actual` than expected (or as light, and
// of another hue) pure red, one that is darker pure blue, as pixelmatch's
// alternate diff colour tells them apart: where a needle moved, its new place
// and its old one show apart. Both must be of one size.
Picture difference_picture(const Picture& expected, const Picture& actual, double threshold);
inline constexpr uint32_t DIFF_LIGHTER = 0xFF0000FF, DIFF_DARKER = 0x0000FFFF;  // 0xRRGGBBAA
// What the colours mean, for the line that names the picture.
inline constexpr const char* DIFF_LEGEND = "red: lighter than expected, blue: darker";

}  // namespace panelhost
