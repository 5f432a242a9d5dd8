// Pictures made into an animated GIF as they come: one palette for every
// frame, so that colours do not flicker from frame to frame, and each frame
// LZW-coded as GIF89a codes it.
//
// Frames are held until the end, each as the rectangle where it differs from
// the one before, its pixels as numbers into the colours seen so far (at
// most MAX_GIF_HELD bytes in all). The palette is then made from every
// colour of every frame, weighted by how often each is seen: the colours
// themselves when there are no more than the palette holds, else the
// weighted means of as many boxes of the colour cube, each split at its
// weighted median along its longest side (median cut). A pixel with alpha
// under 128 is see-through; an animation with any such pixel has its last
// palette entry see-through and every frame drawn whole over a cleared
// screen, one with none draws each frame's changed rectangle over the last.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "drawing/host_image.h"

namespace panelhost {

inline constexpr size_t MAX_GIF_HELD = size_t(256) << 20;

class GifWriter {
public:
    // Adds `picture`, shown for `ms` milliseconds: empty, or why not (a
    // picture of another size than the first, more frames than are held).
    std::string add(const Picture& picture, double ms);
    size_t frames() const { return frames_.size(); }
    // The GIF file of every frame added, which loops for ever; empty when
    // none was.
    std::string finish();

private:
    struct Frame {
        int x, y, width, height;
        std::vector<uint16_t> colours;  // row by row, numbers into colours_
        double ms;
    };
    struct Colour {
        uint8_t r, g, b;
        uint64_t count;
    };
    static constexpr uint16_t SEE_THROUGH = 0xFFFF;
    uint16_t number_of(uint32_t rgba);
    std::vector<uint8_t> palette_for(std::vector<uint8_t>& rgb) const;

    std::vector<Frame> frames_;
    Picture last_;
    std::vector<Colour> colours_;
    std::unordered_map<uint32_t, uint16_t> numbers_;  // 0xRRGGBB -> its number
    bool see_through_ = false;
    size_t held_ = 0;
};

}  // namespace panelhost
