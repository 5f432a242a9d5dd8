#include "wave_chunks.h"

namespace {

constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t id_riff = fourcc('R', 'I', 'F', 'F');
constexpr uint32_t id_wave = fourcc('W', 'A', 'V', 'E');
constexpr uint32_t id_fmt = fourcc('f', 'm', 't', ' ');
constexpr uint32_t id_data = fourcc('d', 'a', 't', 'a');

// The smallest "fmt " body that holds the WAVEFORMATEX members up to block align.
constexpr uint32_t min_format_size = 14;

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void wave_parse_chunks(const void* image, uint32_t image_size, const tWAVEFORMATEX** format,
                       const uint8_t** data, uint32_t* size) {
    if (format) *format = nullptr;
    if (data) *data = nullptr;
    if (size) *size = 0;

    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    if (!bytes || image_size < 12) return;
    if (read_u32(bytes) != id_riff || read_u32(bytes + 8) != id_wave) return;

    // The file's own idea of its end; 64-bit so that a huge RIFF size cannot wrap.
    const uint64_t declared_end = 8 + uint64_t(read_u32(bytes + 4));
    uint64_t pos = 12;

    for (;;) {
        if (pos >= declared_end) return;
        if (pos + 8 > image_size) return;
        const uint32_t id = read_u32(bytes + pos);
        const uint32_t chunk_size = read_u32(bytes + pos + 4);
        const uint8_t* chunk_data = bytes + pos + 8;
        // A chunk reaching past the image would put everything after it out
        // of bounds as well, so the walk ends here.
        if (pos + 8 + chunk_size > image_size) return;

        if (id == id_fmt && format && !*format) {
            if (chunk_size < min_format_size) return;
            *format = reinterpret_cast<const tWAVEFORMATEX*>(chunk_data);
            if ((!data || *data) && (!size || *size)) return;
        } else if (id == id_data && ((data && !*data) || (size && !*size))) {
            if (data) *data = chunk_data;
            if (size) *size = chunk_size;
            if (!format || *format) return;
        }

        pos += 8 + ((chunk_size + 1) & ~uint32_t(1));
    }
}
