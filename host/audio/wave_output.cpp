/*
 * Renders a mix block by block into a 16-bit PCM WAVE file: the header goes out first, with its
 * sizes taken from mix.frames(), then the blocks, and commit() puts the finished file in place.
 */
#include "audio/wave_output.h"

#include <string.h>

#include <vector>

#include "base/output_file.h"

namespace panelhost {

namespace {

constexpr size_t BLOCK_FRAMES = 16384;
constexpr uint32_t BYTES_PER_FRAME = MIX_CHANNELS * 2;

void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

}  // namespace

std::string write_wave_file(const std::string& path, SoundMix& mix) {
    const uint32_t data_bytes = uint32_t(mix.frames() * BYTES_PER_FRAME);
    // RIFF, then "fmt " (PCM) and "data".
    std::string header = "RIFF";
    // Counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the data
    // chunk's head make the 36.
    put32(header, 36 + data_bytes);
    header += "WAVEfmt ";
    put32(header, 16);
    put16(header, 1);
    put16(header, MIX_CHANNELS);
    put32(header, MIX_RATE);
    put32(header, MIX_RATE * BYTES_PER_FRAME);
    put16(header, BYTES_PER_FRAME);
    put16(header, 16);
    header += "data";
    put32(header, data_bytes);

    OutputFile file;
    if (std::string why = file.open(path, WAVE_SOUND); !why.empty()) return why;
    if (std::string why = file.write(header); !why.empty()) return why;
    std::vector<int16_t> block(BLOCK_FRAMES * MIX_CHANNELS);
    std::string bytes;
    // A render of 0 frames ends the loop; a block may come back short, so only its n frames are
    // copied.
    while (size_t n = mix.render(block.data(), BLOCK_FRAMES)) {
        // Little-endian, as the machine holds them.
        bytes.assign(reinterpret_cast<const char*>(block.data()), n * BYTES_PER_FRAME);
        if (std::string why = file.write(bytes); !why.empty()) return why;
    }
    return file.commit();
}

}  // namespace panelhost
