/*
 * Turns pictures into an animated GIF in two stages. add() keeps the rectangle of each frame that
 * changed, its pixels as numbers handed out by number_of(), which also counts how often each
 * colour is seen. finish() has palette_for() map those numbers to palette indices, replays the
 * rectangles onto a screen of numbers and codes each frame with lzw(). The frames wait as 16-bit
 * numbers because the palette depends on the counts of all of them. One see-through pixel sets
 * see_through_, which changes how every frame is written, earlier ones included.
 */
#include "drawing/gif_output.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>

namespace panelhost {

namespace {

constexpr size_t MAX_COLOURS = 0xFFFF;        // numbers 0 to 0xFFFE; 0xFFFF is see-through
// Bounds the memory of numbers_. Past it, a colour that is not in the map is searched for again
// each time it is seen.
constexpr size_t MAX_REMEMBERED = 1u << 20;  // colours mapped to another, remembered
constexpr int MIN_CODE_SIZE = 8;             // a palette of 256
constexpr int MAX_CODE = 4095;               // codes are at most 12 bits

// Low byte first, as GIF stores its 16-bit numbers: 300 (0x012C) becomes 2C 01.
void put16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}

// Codes of growing width packed from the low bit up, in sub-blocks of at
// most 255 bytes, each after its length.
class CodeOutput {
public:
    explicit CodeOutput(std::string& out) : out_(out) {}
    void put(unsigned code, int width) {
        // The new code goes above the bits still waiting. At most 7 wait between calls, so a
        // 12-bit code makes 19 and fits the 32-bit buffer.
        bits_ |= uint32_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            byte(uint8_t(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void finish() {
        // The last bits go out as a byte of their own, zeros above them.
        if (count_ > 0) byte(uint8_t(bits_ & 0xFF));
        // A block of length 0 ends the image data, so an empty block must not be flushed; the zero
        // written next is that end.
        if (length_) flush();
        out_ += '\0';
    }

private:
    void byte(uint8_t b) {
        block_[length_++] = b;
        if (length_ == 255) flush();
    }
    void flush() {
        out_ += char(length_);
        out_.append(reinterpret_cast<const char*>(block_), length_);
        length_ = 0;
    }
    std::string& out_;
    uint32_t bits_ = 0;
    int count_ = 0;
    uint8_t block_[255];
    size_t length_ = 0;
};

// GIF's LZW over palette indices: a code for each longest string seen
// before, the table cleared when it is full.
void lzw(const uint8_t* pixels, size_t n, std::string& out) {
    // Codes 0 to 255 stand for single pixels, 256 clears the table, 257 ends the data, and 258 is
    // the first free for a longer string.
    const unsigned clear = 1u << MIN_CODE_SIZE, end = clear + 1;
    out += char(MIN_CODE_SIZE);
    CodeOutput codes(out);
    // (prefix code << 8 | next index) -> code, open addressing.
    constexpr size_t SLOTS = 8192;
    // A key takes at most 20 bits (a 12-bit code and an 8-bit index), so UINT32_MAX can mark an
    // empty slot. Values are read only where the key matches and need no clearing.
    std::array<uint32_t, SLOTS> keys;
    std::array<uint16_t, SLOTS> values;
    unsigned next = end + 1;
    int width = MIN_CODE_SIZE + 1;
    unsigned limit = 1u << width;
    auto reset = [&] {
        keys.fill(UINT32_MAX);
        next = end + 1;
        width = MIN_CODE_SIZE + 1;
        limit = 1u << width;
    };
    // As the decoder reads it: a code as wide as the table then reaches.
    auto emit = [&](unsigned code) {
        codes.put(code, width);
        // The decoder adds each string one code later than this side does. With next at 512, this
        // code still goes out in 9 bits; having read it, the decoder has filled 511, and both go
        // on with 10 bits.
        if (next >= limit && code <= unsigned(MAX_CODE) && width < 12) limit = 1u << ++width;
    };
    reset();
    codes.put(clear, width);
    if (!n) {
        codes.put(end, width);
        codes.finish();
        return;
    }
    // The string matched so far, as its code. For pixels 7 7 7 7 the codes are 7 (258 becomes "7
    // 7"), 258 (259 becomes "7 7 7"), then 7 for what is left after the loop.
    unsigned prefix = pixels[0];
    for (size_t i = 1; i < n; ++i) {
        const uint32_t key = uint32_t(prefix) << 8 | pixels[i];
        // The top 13 bits of the product pick one of the 8192 slots. At most 3837 strings are held
        // before a clear (258 to 4094), so the probe below always meets an empty slot.
        size_t slot = (key * 2654435761u) >> 19 & (SLOTS - 1);
        while (keys[slot] != UINT32_MAX && keys[slot] != key) slot = (slot + 1) & (SLOTS - 1);
        if (keys[slot] == key) {
            prefix = values[slot];
            continue;
        }
        emit(prefix);
        if (next >= unsigned(MAX_CODE)) {
            // The decoder is still reading at the old width, so the clear code must go out before
            // reset() narrows it.
            emit(clear);
            reset();
        } else {
            keys[slot] = key;
            values[slot] = uint16_t(next++);
        }
        prefix = pixels[i];
    }
    emit(prefix);
    emit(end);
    codes.finish();
}

}  // namespace

uint16_t GifWriter::number_of(uint32_t rgba) {
    // Past this test alpha is dropped: 0x10203080 counts as the solid colour 0x102030. The flag is
    // never unset.
    if ((rgba & 0xFF) < 128) {
        see_through_ = true;
        return SEE_THROUGH;
    }
    const uint32_t rgb = rgba >> 8;
    const auto it = numbers_.find(rgb);
    if (it != numbers_.end()) {
        ++colours_[it->second].count;
        return it->second;
    }
    const Colour c{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    uint16_t n;
    if (colours_.size() < MAX_COLOURS) {
        n = uint16_t(colours_.size());
        colours_.push_back({c.r, c.g, c.b, 0});
    } else {
        // Beyond the colours held: the nearest held.
        long best = -1;
        n = 0;
        for (size_t i = 0; i < colours_.size(); ++i) {
            const long dr = colours_[i].r - c.r, dg = colours_[i].g - c.g, db = colours_[i].b - c.b;
            const long d = dr * dr + dg * dg + db * db;
            if (best < 0 || d < best) best = d, n = uint16_t(i);
        }
    }
    ++colours_[n].count;
    // A colour replaced by its nearest is remembered too, so the search over all held colours is
    // not repeated for each of its pixels.
    if (numbers_.size() < MAX_REMEMBERED) numbers_.emplace(rgb, n);
    return n;
}

std::string GifWriter::add(const Picture& picture, double ms) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 0xFFFF || picture.height > 0xFFFF)
        return "a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
               " is no frame of a GIF";
    const int w = picture.width, h = picture.height;
    // The first frame covers the whole picture, so finish() starts from a completely drawn screen.
    Frame f{0, 0, w, h, {}, ms};
    if (!frames_.empty()) {
        if (w != last_.width || h != last_.height)
            return "the animation's frames are " + std::to_string(last_.width) + " x " +
                   std::to_string(last_.height) + ", not " + std::to_string(w) + " x " + std::to_string(h);
        // Where it differs from the frame before.
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            const uint8_t* a = &picture.rgba[size_t(y) * w * 4];
            const uint8_t* b = &last_.rgba[size_t(y) * w * 4];
            if (memcmp(a, b, size_t(w) * 4) == 0) continue;
            // The rows are known to differ, so both scans stop at a differing pixel without a
            // bounds check.
            int x0 = 0, x1 = w - 1;
            while (memcmp(a + 4 * x0, b + 4 * x0, 4) == 0) ++x0;
            while (memcmp(a + 4 * x1, b + 4 * x1, 4) == 0) --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = y;
        }
        if (right < 0) {  // the same picture: the frame before, longer
            frames_.back().ms += ms;
            return {};
        }
        f = {left, top, right - left + 1, bottom - top + 1, {}, ms};
    }
    const size_t pixels = size_t(f.width) * f.height;
    // Tested before number_of() counts any colour, so a refused frame leaves the counts, the
    // palette and last_ as they were.
    if (held_ + pixels * sizeof(uint16_t) > MAX_GIF_HELD)
        return "an animation holds at most " + std::to_string(MAX_GIF_HELD >> 20) +
               " MiB of frames; end it sooner (animate-end)";
    f.colours.reserve(pixels);
    for (int y = f.y; y < f.y + f.height; ++y)
        for (int x = f.x; x < f.x + f.width; ++x) f.colours.push_back(number_of(picture.pixel(x, y)));
    held_ += pixels * sizeof(uint16_t);
    frames_.push_back(std::move(f));
    last_ = picture;
    return {};
}

// The palette's colours into `rgb`, and what each colour number becomes.
std::vector<uint8_t> GifWriter::palette_for(std::vector<uint8_t>& rgb) const {
    // Index 255 is kept for see-through pixels when there are any, leaving 255 for colours.
    const size_t slots = see_through_ ? 255 : 256;
    std::vector<uint8_t> index(colours_.size());
    rgb.assign(256 * 3, 0);
    if (colours_.size() <= slots) {
        for (size_t i = 0; i < colours_.size(); ++i) {
            index[i] = uint8_t(i);
            rgb[3 * i] = colours_[i].r;
            rgb[3 * i + 1] = colours_[i].g;
            rgb[3 * i + 2] = colours_[i].b;
        }
        return index;
    }
    // Median cut: the box whose longest side is longest split at its
    // weighted median along it, until there are as many boxes as slots.
    using Box = std::vector<uint16_t>;
    auto channel = [&](uint16_t c, int axis) { return axis == 0 ? colours_[c].r : axis == 1 ? colours_[c].g : colours_[c].b; };
    // Returns the length of the longest side and sets `axis` to its channel; on a tie red goes
    // before green, and green before blue.
    auto longest = [&](const Box& b, int& axis) {
        int best = -1;
        for (int a = 0; a < 3; ++a) {
            int lo = 255, hi = 0;
            for (uint16_t c : b) lo = std::min<int>(lo, channel(c, a)), hi = std::max<int>(hi, channel(c, a));
            if (hi - lo > best) best = hi - lo, axis = a;
        }
        return best;
    };
    std::vector<Box> boxes(1);
    for (size_t i = 0; i < colours_.size(); ++i) boxes[0].push_back(uint16_t(i));
    while (boxes.size() < slots) {
        size_t pick = boxes.size();
        int pick_axis = 0, widest = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int axis = 0;
            const int side = boxes[i].size() > 1 ? longest(boxes[i], axis) : 0;
            if (side > widest) widest = side, pick = i, pick_axis = axis;
        }
        if (pick == boxes.size()) break;  // every box one colour
        Box& b = boxes[pick];
        std::sort(b.begin(), b.end(), [&](uint16_t x, uint16_t y) { return channel(x, pick_axis) < channel(y, pick_axis); });
        uint64_t total = 0, run = 0;
        for (uint16_t c : b) total += colours_[c].count;
        // The cut stays between 1 and size - 1, so neither half is empty. Counts 5, 1, 1, 3 make
        // 10: the first colour already reaches half and is cut off alone. Counts 1, 2, 7 never
        // reach it before the last colour, so the cut falls at 2.
        size_t cut = 1;
        for (; cut < b.size() - 1; ++cut) {
            run += colours_[b[cut - 1]].count;
            if (2 * run >= total) break;
        }
        // push_back may move the boxes and leave `b` dangling, so `b` is cut down first and not
        // touched afterwards.
        Box upper(b.begin() + long(cut), b.end());
        b.resize(cut);
        boxes.push_back(std::move(upper));
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        uint64_t weight = 0, r = 0, g = 0, bl = 0;
        for (uint16_t c : boxes[i]) {
            // The added 1 keeps the divisor above zero. Reds 10 and 20 seen 1 and 3 times weigh 2
            // and 4: (100 + 3) / 6 gives 17.
            const uint64_t n = colours_[c].count + 1;
            weight += n;
            r += n * colours_[c].r;
            g += n * colours_[c].g;
            bl += n * colours_[c].b;
            index[c] = uint8_t(i);
        }
        rgb[3 * i] = uint8_t((r + weight / 2) / weight);
        rgb[3 * i + 1] = uint8_t((g + weight / 2) / weight);
        rgb[3 * i + 2] = uint8_t((bl + weight / 2) / weight);
    }
    return index;
}

// Clears nothing, so more frames may be added afterwards and a later call writes them all again
// with a palette made anew.
std::string GifWriter::finish() {
    if (frames_.empty()) return {};
    std::vector<uint8_t> rgb;
    const std::vector<uint8_t> index = palette_for(rgb);
    const uint8_t see_through = 255;
    const int w = last_.width, h = last_.height;

    std::string out = "GIF89a";
    put16(out, unsigned(w));
    put16(out, unsigned(h));
    out += char(0xF7);  // a global palette of 256 colours, 8 bits each
    out += char(see_through_ ? see_through : 0);
    out += '\0';
    out.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    // The length is given because the block holds zero bytes, at which a plain C string would end.
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever

    // Frames drawn whole over a cleared screen where any pixel is
    // see-through, else each frame's rectangle over the frame before.
    std::vector<uint16_t> screen(size_t(w) * h, SEE_THROUGH);
    std::vector<uint8_t> pixels;
    double shown = 0;
    for (const Frame& f : frames_) {
        // The screen carries over from frame to frame, so a frame written whole also has the
        // pixels that its own rectangle left out.
        for (int y = 0; y < f.height; ++y)
            memcpy(&screen[size_t(f.y + y) * w + f.x], &f.colours[size_t(y) * f.width], f.width * sizeof(uint16_t));
        const int x0 = see_through_ ? 0 : f.x, y0 = see_through_ ? 0 : f.y;
        const int fw = see_through_ ? w : f.width, fh = see_through_ ? h : f.height;
        pixels.resize(size_t(fw) * fh);
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                const uint16_t c = screen[size_t(y0 + y) * w + x0 + x];
                // SEE_THROUGH is no colour number and lies past the end of `index`, so it must be
                // caught before the lookup.
                pixels[size_t(y) * fw + x] = c == SEE_THROUGH ? see_through : index[c];
            }
        // Centiseconds, rounded as the time runs, so the whole lasts as long.
        const long start = lround(shown / 10);
        shown += f.ms;
        // The field holds 16 bits, so a frame lasts at most 655.35 seconds in the file.
        const unsigned delay = unsigned(std::clamp(lround(shown / 10) - start, 0L, 0xFFFFL));
        out += "\x21\xF9\x04";
        // Disposal 2 clears the frame's area before the next one; disposal 1 leaves it in place
        // for the next rectangle to be drawn on.
        out += char(see_through_ ? (2 << 2) | 1 : (1 << 2));  // disposal, see-through index given
        put16(out, delay);
        out += char(see_through_ ? see_through : 0);
        out += '\0';
        out += '\x2C';
        put16(out, unsigned(x0));
        put16(out, unsigned(y0));
        put16(out, unsigned(fw));
        put16(out, unsigned(fh));
        // No palette of its own and no interlacing: the global palette serves each frame.
        out += '\0';
        lzw(pixels.data(), pixels.size(), out);
    }
    out += '\x3B';
    return out;
}

}  // namespace panelhost
