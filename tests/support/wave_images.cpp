#include "wave_images.h"

#include <math.h>
#include <string.h>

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
        const uint32_t body = c.body < 0 ? c.size : uint32_t(c.body);
        out.insert(out.end(), body, c.fill);
        if (body & 1) out.push_back(0);
    }
    const uint32_t size = riff_size < 0 ? uint32_t(out.size() - 8) : uint32_t(riff_size);
    memcpy(out.data() + 4, &size, 4);
    return out;
}

std::vector<uint8_t> pcm_format(uint16_t channels, uint32_t rate, uint16_t bits,
                                bool with_extra_size, uint16_t extra_size) {
    const uint16_t align = uint16_t(channels * bits / 8);
    std::vector<uint8_t> f;
    auto u16 = [&f](uint16_t v) { f.push_back(uint8_t(v)), f.push_back(uint8_t(v >> 8)); };
    auto u32 = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * align);
    u16(align);
    u16(bits);
    if (with_extra_size) u16(extra_size);
    return f;
}

void put_chunk_body(std::vector<uint8_t>& image, const char* id, const std::vector<uint8_t>& body) {
    for (size_t pos = 12; pos + 8 <= image.size();) {
        const uint32_t size = read_u32(&image[pos + 4]);
        if (memcmp(&image[pos], id, 4) == 0) {
            memcpy(&image[pos + 8], body.data(), body.size() < size ? body.size() : size);
            return;
        }
        pos += 8 + ((size + 1) & ~1u);
    }
}

std::vector<uint8_t> click_wave() {
    std::vector<uint8_t> image = make_wave({{"fmt ", 18}, {"fact", 4}, {"data", 438}});
    put_chunk_body(image, "fmt ", pcm_format(1, 22050, 8, true, 36));
    put_chunk_body(image, "fact", {438 & 0xFF, 438 >> 8, 0, 0});
    std::vector<uint8_t> samples(438);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i < 243) {
            samples[i] = i % 17 == 0 ? 128 : 127;  // about 11 ms near rest
        } else {
            const double t = double(i - 243);
            const double level = 127.5 * exp(-t / 30.0) * (t < 2 ? 1.0 : cos(t * 0.9));
            const double v = 127.5 + (t == 0 ? 127.5 : t == 1 ? -127.5 : level);
            samples[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : lround(v));
        }
    }
    put_chunk_body(image, "data", samples);
    return image;
}
