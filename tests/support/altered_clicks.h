// Copies of the 496-byte "CLICK" image with its sample format altered, each
// the size of the original so that it can also replace the resource inside a
// built module, and whether the sound layer lets the format through to
// DirectSound. Beside each: what Wine's DirectSound did with the format when
// it was handed it unchecked (measured with the ignitor under the panel host).
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

enum class UncheckedOnWine {
    refuses,  // CreateSoundBuffer fails, nothing happens
    plays,    // a buffer is made and the click plays (maybe as noise)
    faults,   // the process dies, at install or once the mixer runs
};

struct AlteredClick {
    const char* name;
    // Format fields written over the click's (PCM, mono, 22050 per second,
    // 22050 bytes per second, block align 1, 8 bits, extra size 36); -1
    // leaves one as it is.
    struct Fields {
        int32_t tag = -1;
        int32_t channels = -1;
        int64_t rate = -1;
        int64_t bytes_per_second = -1;
        int32_t block_align = -1;
        int32_t bits = -1;
        int32_t extra_size = -1;
    } fields;
    // The "fmt " chunk's size. Other than the click's 18, the chunks are laid
    // out again as "data", "junk", "fmt ", so the format is the resource's last
    // bytes and whatever is read past the chunk lies outside the resource.
    uint32_t fmt_size = 18;
    bool usable = false;  // the layer hands the format to CreateSoundBuffer
    UncheckedOnWine on_wine = UncheckedOnWine::refuses;
    const char* fault = nullptr;  // for faults: how
};

inline constexpr uint32_t click_image_size = 496;

// Where the format lies in the altered image.
inline uint32_t altered_format_offset(const AlteredClick& c) {
    return c.fmt_size == 18 ? 20 : click_image_size - c.fmt_size;
}

// The click's 496 bytes, altered as c says.
inline std::vector<uint8_t> altered_click(const uint8_t* click, const AlteredClick& c) {
    constexpr uint32_t format_at = 20, samples_at = 58, sample_bytes = 438;
    uint8_t format[18];
    memcpy(format, click + format_at, sizeof format);
    auto put = [&format](int offset, int64_t value, int bytes) {
        if (value < 0) return;
        for (int i = 0; i < bytes; ++i) format[offset + i] = uint8_t(uint64_t(value) >> (8 * i));
    };
    put(0, c.fields.tag, 2);
    put(2, c.fields.channels, 2);
    put(4, c.fields.rate, 4);
    put(8, c.fields.bytes_per_second, 4);
    put(12, c.fields.block_align, 2);
    put(14, c.fields.bits, 2);
    put(16, c.fields.extra_size, 2);

    std::vector<uint8_t> image(click, click + click_image_size);
    if (c.fmt_size == 18) {
        memcpy(&image[format_at], format, sizeof format);
        return image;
    }
    // RIFF header as it was, then "data" with the samples, "junk" to fill and
    // "fmt " of fmt_size at the end.
    auto put_chunk = [&image](uint32_t at, const char* id, uint32_t size) {
        memcpy(&image[at], id, 4);
        for (int i = 0; i < 4; ++i) image[at + 4 + i] = uint8_t(size >> (8 * i));
    };
    const uint32_t junk_at = 12 + 8 + sample_bytes;
    const uint32_t fmt_at = click_image_size - 8 - c.fmt_size;
    put_chunk(12, "data", sample_bytes);
    memcpy(&image[20], click + samples_at, sample_bytes);
    put_chunk(junk_at, "junk", fmt_at - junk_at - 8);
    memset(&image[junk_at + 8], 0, fmt_at - junk_at - 8);
    put_chunk(fmt_at, "fmt ", c.fmt_size);
    memcpy(&image[fmt_at + 8], format, c.fmt_size);
    return image;
}

inline const std::vector<AlteredClick>& altered_clicks() {
    using W = UncheckedOnWine;
    static const std::vector<AlteredClick> all = {
        // Accepted exactly as before: the extra size is not DirectSound's to
        // read for PCM, so 36 in an 18-byte chunk is no reason to refuse.
        {"the click as it stands", {}, 18, true, W::plays},
        {"16-bit stereo at 44100",
         {.channels = 2, .rate = 44100, .bytes_per_second = 176400, .block_align = 4, .bits = 16},
         18,
         true,
         W::plays},
        {"lowest rate, 100", {.rate = 100, .bytes_per_second = 100}, 18, true, W::plays},
        {"highest rate, 200000", {.rate = 200000, .bytes_per_second = 200000}, 18, true, W::plays},
        {"16-byte PCM chunk ending the resource", {}, 16, true, W::plays},

        // Other tags. DirectSound copies 18 bytes plus the extra size.
        {"float, extra size 65535: read past the module image",
         {.tag = 3, .extra_size = 0xFFFF},
         18,
         false,
         W::faults,
         "access violation at install"},
        {"float, 32 bits",
         {.tag = 3, .bytes_per_second = 88200, .block_align = 4, .bits = 32, .extra_size = 0},
         18,
         false,
         W::plays},
        {"float, 8 bits: read as 32-bit floats", {.tag = 3, .extra_size = 0}, 18, false, W::plays},
        {"ADPCM", {.tag = 2, .extra_size = 0}},
        {"extensible, extra size 22 in an 18-byte chunk", {.tag = 0xFFFE, .extra_size = 22}},
        {"tag 0", {.tag = 0}},

        // PCM whose 16 bytes do not all lie in the chunk.
        {"14-byte PCM chunk ending the resource", {}, 14},

        // Bits per sample.
        {"0 bits", {.block_align = 0, .bits = 0}},
        {"12 bits", {.bits = 12}},
        {"24 bits", {.bytes_per_second = 66150, .block_align = 3, .bits = 24}, 18, false, W::plays},
        {"32 bits", {.bytes_per_second = 88200, .block_align = 4, .bits = 32}, 18, false, W::plays},
        {"40 bits: read as floats", {.bytes_per_second = 110250, .block_align = 5, .bits = 40}, 18, false, W::plays},
        {"48 bits",
         {.bytes_per_second = 132300, .block_align = 6, .bits = 48},
         18,
         false,
         W::faults,
         "jump to a data address at the click"},
        {"56 bits",
         {.bytes_per_second = 154350, .block_align = 7, .bits = 56},
         18,
         false,
         W::faults,
         "jump to a data address at the click"},
        {"64 bits",
         {.bytes_per_second = 176400, .block_align = 8, .bits = 64},
         18,
         false,
         W::faults,
         "jump to a data address at the click"},
        {"128 bits",
         {.bytes_per_second = 352800, .block_align = 16, .bits = 128},
         18,
         false,
         W::faults,
         "jump to a data address at the click"},
        {"32768 bits",
         {.bytes_per_second = 90316800, .block_align = 4096, .bits = 32768},
         18,
         false,
         W::faults,
         "jump to a data address at the click"},

        // Channels, block align, bytes per second.
        {"no channels", {.channels = 0, .bytes_per_second = 0, .block_align = 0}},
        {"3 channels", {.channels = 3, .bytes_per_second = 66150, .block_align = 3}, 18, false, W::plays},
        {"block align 2 for 8-bit mono", {.bytes_per_second = 44100, .block_align = 2}},
        {"bytes per second one more than rate x block align", {.bytes_per_second = 22051}, 18, false, W::plays},
        {"bytes per second 0", {.bytes_per_second = 0}},

        // Sample rates.
        {"rate 0", {.rate = 0, .bytes_per_second = 0}},
        {"rate 99", {.rate = 99, .bytes_per_second = 99}, 18, false, W::plays},
        {"rate 200001", {.rate = 200001, .bytes_per_second = 200001}, 18, false, W::plays},
        // Wine's resampler steps by 120 x the device's rate / the buffer's,
        // 0 above 5,760,000 per second on a 48 kHz device, and divides by it.
        {"rate 8000000",
         {.rate = 8000000, .bytes_per_second = 8000000},
         18,
         false,
         W::faults,
         "integer division by zero in the mixer after the click"},
        {"rate 2^30 in 16-bit stereo: bytes per second wraps to 0",
         {.channels = 2, .rate = 0x40000000, .bytes_per_second = 0, .block_align = 4, .bits = 16}},
    };
    return all;
}
