// Where a RIFF/WAVE image keeps its format and samples, found by a walk of
// the tests' own: the layer's chunk walk is what the tests check, so it is
// not what they measure with.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string.h>

// The body and size of the first chunk `id` of a RIFF image; false when there
// is none, or when any chunk of the image reaches past its end.
inline bool riff_chunk(const uint8_t* image, uint32_t size, const char* id, const uint8_t** body,
                       uint32_t* body_size) {
    *body = nullptr;
    *body_size = 0;
    if (!image || size < 12 || memcmp(image, "RIFF", 4) != 0) return false;
    for (uint32_t at = 12; at + 8 <= size;) {
        uint32_t chunk;
        memcpy(&chunk, image + at + 4, 4);
        if (chunk > size - at - 8) return false;
        if (!*body && memcmp(image + at, id, 4) == 0) {
            *body = image + at + 8;
            *body_size = chunk;
        }
        at += 8 + chunk + (chunk & 1);
    }
    return *body != nullptr;
}

struct WaveParts {
    const void* format = nullptr;      // "fmt " chunk data
    const uint8_t* samples = nullptr;  // "data" chunk data
    uint32_t sample_bytes = 0;
};

inline bool wave_parts(const uint8_t* image, uint32_t size, WaveParts& out) {
    out = {};
    const uint8_t* format = nullptr;
    uint32_t format_bytes = 0;
    if (!image || size < 12 || memcmp(image + 8, "WAVE", 4) != 0) return false;
    if (!riff_chunk(image, size, "fmt ", &format, &format_bytes)) return false;
    if (!riff_chunk(image, size, "data", &out.samples, &out.sample_bytes)) return false;
    out.format = format;
    return true;
}

// The WAVE resource `name` (type 10) of a loaded module.
inline bool find_wave(HMODULE module, const char* name, WaveParts& out) {
    out = {};
    HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(10));
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    const auto* image = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    return image && wave_parts(image, SizeofResource(module, info), out);
}
