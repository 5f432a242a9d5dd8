// The "CLICK" WAVE resource of a loaded module, taken apart by a walk of the
// test's own: where its format and sample bytes sit in the resource image.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string.h>

struct WaveParts {
    const void* format = nullptr;      // "fmt " chunk data
    const uint8_t* samples = nullptr;  // "data" chunk data
    uint32_t sample_bytes = 0;
};

inline bool find_wave(HMODULE module, const char* name, WaveParts& out) {
    out = {};
    HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(10));
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    const auto* p = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    const uint32_t size = SizeofResource(module, info);
    if (!p || size < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0) return false;
    for (uint32_t at = 12; at + 8 <= size;) {
        uint32_t chunk;
        memcpy(&chunk, p + at + 4, 4);
        if (chunk > size - at - 8) return false;
        if (memcmp(p + at, "fmt ", 4) == 0 && !out.format) out.format = p + at + 8;
        if (memcmp(p + at, "data", 4) == 0 && !out.samples) {
            out.samples = p + at + 8;
            out.sample_bytes = chunk;
        }
        at += 8 + chunk + (chunk & 1);
    }
    return out.format && out.samples;
}
