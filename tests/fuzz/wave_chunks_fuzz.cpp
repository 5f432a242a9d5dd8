// libFuzzer harness for the chunk walk and the format check, built natively.
// Each input is copied into a block of exactly its size so that any read past
// the image is caught by AddressSanitizer. Beside memory safety it checks that
// every result lies inside the image and, for inputs whose visited chunks all
// lie inside, that the bounded walk gives the same results as the unbounded
// walk it replaces. Every format found is then checked on a copy of its
// "fmt " chunk alone, so that the check reading outside that chunk is caught
// too, and the check must pass exactly the formats DirectSound reads inside
// the chunk and plays safely.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wave_chunks.h"
#include "wave_format.h"

namespace {

uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Results {
    const void* format;
    const uint8_t* data;
    uint32_t size;
};

// The walk as it trusts the declared sizes. Sets *outside and gives up when it
// would read or step over bytes that are not in the image.
void trusting_walk(const uint8_t* image, uint32_t image_size, unsigned want, Results* r,
                   bool* outside) {
    *r = {nullptr, nullptr, 0};
    *outside = false;
    if (image_size < 12) {
        *outside = true;
        return;
    }
    if (u32(image) != 0x46464952 || u32(image + 8) != 0x45564157) return;
    const uint64_t end = 8 + uint64_t(u32(image + 4));
    uint64_t pos = 12;
    const bool want_format = want & 1, want_data = want & 2, want_size = want & 4;
    for (;;) {
        if (pos >= end) return;
        if (pos + 8 > image_size) {
            *outside = true;
            return;
        }
        const uint32_t id = u32(image + pos), size = u32(image + pos + 4);
        if (pos + 8 + size > image_size) {
            *outside = true;
            return;
        }
        if (id == 0x20746D66 && want_format && !r->format) {
            if (size < 14) return;
            r->format = image + pos + 8;
            if ((!want_data || r->data) && (!want_size || r->size)) return;
        } else if (id == 0x61746164 && ((want_data && !r->data) || (want_size && !r->size))) {
            if (want_data) r->data = image + pos + 8;
            if (want_size) r->size = size;
            if (!want_format || r->format) return;
        }
        pos += 8 + ((size + 1) & ~uint32_t(1));
    }
}

[[noreturn]] void fail(const char* what, unsigned want) {
    fprintf(stderr, "wave_parse_chunks: %s (outputs wanted: %u)\n", what, want);
    abort();
}

// What DirectSound may be handed: PCM, whose 16 bytes (it ignores the extra
// size of PCM) all lie in the chunk, of 8 or 16 bits, 1 or 2 channels, a block
// align and byte rate that agree with them, and a rate its buffers take.
bool safe_for_directsound(const uint8_t* format, uint32_t chunk_size) {
    struct {
        uint16_t tag, channels;
        uint32_t rate, bytes_per_second;
        uint16_t block_align, bits;
    } f;
    static_assert(sizeof f == 16);
    if (chunk_size < sizeof f) return false;
    memcpy(&f, format, sizeof f);
    return f.tag == 1 && (f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2) &&
           uint32_t(f.block_align) * 8 == uint32_t(f.channels) * f.bits && f.rate >= 100 && f.rate <= 200000 &&
           uint64_t(f.bytes_per_second) == uint64_t(f.rate) * f.block_align;
}

void put_u16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The check, run on a block holding the chunk and nothing else, agrees with
// safe_for_directsound.
void check_chunk_alone(const uint8_t* chunk, uint32_t chunk_size, unsigned want) {
    const int usable = wave_format_usable(reinterpret_cast<const tWAVEFORMATEX*>(chunk + 8));
    const bool safe = safe_for_directsound(chunk + 8, chunk_size);
    if (usable && !safe) fail("format check passes a format DirectSound cannot take", want);
    if (!usable && safe) fail("format check refuses a format DirectSound takes safely", want);
}

// The format the walk found is the data of a "fmt " chunk inside the image.
// The check is tried on that chunk as it is and once more with its block
// align and byte rate made to agree with the other fields, so that a single
// changed rate, channel count or sample size reaches the checks behind them.
void check_format(const uint8_t* format, const uint8_t* image, const uint8_t* end, unsigned want) {
    if (format < image + 20 || memcmp(format - 8, "fmt ", 4) != 0)
        fail("format is not the data of a \"fmt \" chunk", want);
    const uint32_t chunk_size = u32(format - 4);
    if (chunk_size > uint64_t(end - format)) fail("format chunk runs past the image", want);
    uint8_t* alone = static_cast<uint8_t*>(malloc(8 + size_t(chunk_size)));
    memcpy(alone, format - 8, 8 + size_t(chunk_size));
    check_chunk_alone(alone, chunk_size, want);
    if (chunk_size >= 16) {
        uint8_t* f = alone + 8;
        const uint32_t align = uint16_t(uint32_t(f[2] | f[3] << 8) * uint32_t(f[14] | f[15] << 8) / 8);
        put_u16(f + 12, align);
        put_u32(f + 8, u32(f + 4) * align);
        check_chunk_alone(alone, chunk_size, want);
    }
    free(alone);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
    if (input_size > 0xFFFFFFFFu) return 0;
    const uint32_t size = uint32_t(input_size);
    uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(image, input, size);
    const uint8_t* end = image + size;

    for (unsigned want = 0; want < 8; ++want) {
        const tWAVEFORMATEX* format = reinterpret_cast<const tWAVEFORMATEX*>(&want);
        const uint8_t* data = input;
        uint32_t data_size = 1234;
        wave_parse_chunks(image, size, (want & 1) ? &format : nullptr, (want & 2) ? &data : nullptr,
                          (want & 4) ? &data_size : nullptr);
        const uint8_t* f = reinterpret_cast<const uint8_t*>(format);
        if ((want & 1) && f && (f < image + 20 || f + 14 > end))
            fail("format outside the image", want);
        if ((want & 2) && data && (data < image + 20 || data > end))
            fail("data outside the image", want);
        if ((want & 6) == 6 && data && data + data_size > end)
            fail("samples run past the image", want);
        if ((want & 4) && data_size > size) fail("size larger than the image", want);
        if ((want & 1) && f) check_format(f, image, end, want);

        Results expected;
        bool outside = false;
        trusting_walk(image, size, want, &expected, &outside);
        if (outside) continue;
        if ((want & 1) && static_cast<const void*>(format) != expected.format)
            fail("format differs", want);
        if ((want & 2) && data != expected.data) fail("data differs", want);
        if ((want & 4) && data_size != expected.size) fail("size differs", want);
    }
    free(image);
    return 0;
}
