#include "wave_format.h"

namespace {

constexpr uint16_t tag_pcm = 1;

// DirectSound copies the 16 bytes up to the bits per sample of a PCM format
// and ignores its extra-format size. For any other tag it copies 18 bytes
// plus that size, whatever the chunk holds; no other tag is let through.
constexpr uint32_t pcm_format_bytes = 16;

// The frequencies DirectSound's secondary buffers take (DSBFREQUENCY_MIN and
// DSBFREQUENCY_MAX). CreateSoundBuffer does not hold the format to them; far
// above them Wine's resampler divides by zero.
constexpr uint32_t min_rate = 100;
constexpr uint32_t max_rate = 200000;

uint16_t read_u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int wave_format_usable(const tWAVEFORMATEX* format) {
    const uint8_t* f = reinterpret_cast<const uint8_t*>(format);
    if (!f) return 0;
    // The chunk's size, the last word of its header; the walk has seen the
    // header and the whole chunk inside the resource.
    const uint32_t chunk_size = read_u32(f - 4);
    if (chunk_size < pcm_format_bytes) return 0;
    if (read_u16(f) != tag_pcm) return 0;

    const uint32_t channels = read_u16(f + 2);
    const uint32_t rate = read_u32(f + 4);
    const uint32_t bytes_per_second = read_u32(f + 8);
    const uint32_t block_align = read_u16(f + 12);
    const uint32_t bits = read_u16(f + 14);
    // PCM in a plain WAVEFORMATEX is 8 or 16 bits, mono or stereo; the rest
    // takes the extensible form. Wine's mixer picks its sample reader from a
    // table by bits / 8 and, from 48 bits on, jumps through whatever lies
    // past the table's end.
    if (bits != 8 && bits != 16) return 0;
    if (channels != 1 && channels != 2) return 0;
    if (block_align != channels * bits / 8) return 0;
    if (rate < min_rate || rate > max_rate) return 0;
    if (bytes_per_second != rate * block_align) return 0;
    return 1;
}
