// RIFF/WAVE images in memory, for the chunk walk's and the buffers' tests.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <vector>

struct ChunkLayout {
    const char* id;     // four characters
    uint32_t size;      // the size field as written
    int64_t body = -1;  // bytes actually written; -1: as many as size says
    uint8_t fill = 0x80;
};

// "RIFF", the RIFF size (by default the bytes that follow it), the form type,
// then each chunk with its header, body and a pad byte after an odd body.
std::vector<uint8_t> make_wave(std::initializer_list<ChunkLayout> chunks, const char* form = "WAVE",
                               int64_t riff_size = -1);

// The 496-byte click of the test resources (make_test_waves.py makes both):
// "fmt " (18: PCM, mono, 22050 Hz, 8-bit, extra size 36), "fact" (4: 438),
// "data" (438 unsigned samples: rest, one full-range transient, decay).
std::vector<uint8_t> click_wave();

uint32_t read_u32(const uint8_t* p);
