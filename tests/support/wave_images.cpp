/*
 * Builds RIFF images byte by byte, little-endian, with size fields that may disagree with the
 * bytes written, so tests can make malformed files.
 */
#include "wave_images.h"

#include <string.h>

#include <iterator>

#include "test_waves.h"

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void put_tag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> make_wave(std::initializer_list<ChunkLayout> chunks, const char* form,
                               int64_t riff_size) {
    std::vector<uint8_t> out;
    put_tag(out, "RIFF");
    put_u32(out, 0);
    put_tag(out, form);
    for (const ChunkLayout& c : chunks) {
        put_tag(out, c.id);
        put_u32(out, c.size);
        // A size of 100 with a body of 10 gives a chunk that claims more than it holds.
        const uint32_t body = c.body < 0 ? c.size : uint32_t(c.body);
        out.insert(out.end(), body, c.fill);
        if (body & 1) out.push_back(0);
    }
    // One 16-byte chunk makes 12 + 8 + 16 = 36 bytes, so the default size is 28; pad bytes count
    // too.
    const uint32_t size = riff_size < 0 ? uint32_t(out.size() - 8) : uint32_t(riff_size);
    memcpy(out.data() + 4, &size, 4);
    return out;
}

std::vector<uint8_t> click_wave() {
    return std::vector<uint8_t>(std::begin(test_click_wave), std::end(test_click_wave));
}
