// The weights of stb's image resizer (stb_image_resize 0.97: its default
// filters, Catmull-Rom enlarging and Mitchell shrinking, edges clamped,
// linear colour), taken from the resizer's own set-up, and the few rules of
// its arithmetic that its results depend on. Every scaled picture the host
// has drawn came from that resizer built for the x87; the host's resampler
// (resampler.h) reproduces its results bit for bit from these.
#pragma once

#include <stdint.h>

#include <vector>

namespace panelhost {

// One axis: each output pixel a weighted sum of source pixels, the terms in
// the order the resizer adds them (source indices already clamped).
struct ScaleAxis {
    struct Tap {
        int32_t source;
        float weight;
    };
    int source_size = 0;
    int output_size = 0;
    // The resizer enlarges along this axis: across a row it then keeps the
    // running sum in the x87's 64-bit precision and rounds it to a float once
    // at the end; every other sum is rounded to a float after each term.
    bool enlarges = false;
    std::vector<uint32_t> first;  // output i's taps: taps[first[i]] up to taps[first[i + 1]]
    std::vector<Tap> taps;
};

struct ScaleWeights {
    ScaleAxis across;  // along a row: columns
    ScaleAxis down;    // along a column: rows
};

// The weights for a `source_width` x `source_height` picture resampled to
// `width` x `height`; false for sizes the resizer refuses.
bool scale_weights(int source_width, int source_height, int width, int height, ScaleWeights& weights);

// A byte as the resizer reads it: b / 255 divided in the x87's precision and
// rounded to a float.
float byte_value(uint8_t b);

}  // namespace panelhost
