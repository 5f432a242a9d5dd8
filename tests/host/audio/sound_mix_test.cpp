// The mix of a capture's history, fed the calls a gauge's buffers would
// see, frame by frame against what DirectSound's mixer makes of them.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "audio/sound_mix.h"
#include "audio/wave_output.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

using namespace panelhost;

namespace {

SoundFormat pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    SoundFormat f;
    f.given = true;
    f.tag = 1;
    f.rate = rate;
    f.bits = bits;
    f.channels = channels;
    f.block_align = uint16_t(channels * bits / 8);
    f.bytes_per_second = rate * f.block_align;
    return f;
}

// A capture with buffers filled as a gauge fills them, its calls placed on
// the clock as the host places them.
struct History {
    SoundCapture capture;
    History() { capture.keep_history(); }

    uint32_t buffer(const SoundFormat& f, const std::vector<uint8_t>& bytes, uint32_t caps = 0x100F2) {
        const uint32_t id = capture.add_buffer(f, caps, uint32_t(bytes.size()), nullptr);
        capture.write(id, {0, bytes.data(), uint32_t(bytes.size())}, {0, nullptr, 0});
        return id;
    }
    void at(double ms) { capture.advance(ms - capture.now_ms()); }
    void at_frame(long frame) { at(frame * 1000.0 / MIX_RATE); }
    std::vector<int16_t> mix(double end_ms) {
        SoundMix m(capture, end_ms);
        std::vector<int16_t> out(m.frames() * MIX_CHANNELS);
        // In small blocks, so that a block's end falls inside sounds and calls.
        size_t done = 0;
        while (size_t n = m.render(out.data() + done * MIX_CHANNELS, 1000)) done += n;
        EXPECT_EQ(done, m.frames());
        return out;
    }
};

std::vector<uint8_t> u8(std::initializer_list<int> samples) {
    std::vector<uint8_t> v;
    for (int s : samples) v.push_back(uint8_t(s));
    return v;
}

std::vector<uint8_t> s16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> v;
    for (int16_t s : samples) {
        v.push_back(uint8_t(s & 0xFF));
        v.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return v;
}

int16_t left(const std::vector<int16_t>& mix, size_t frame) { return mix[2 * frame]; }
int16_t right(const std::vector<int16_t>& mix, size_t frame) { return mix[2 * frame + 1]; }

// The first frame at which either side sounds, or -1.
long first_sound(const std::vector<int16_t>& mix) {
    for (size_t i = 0; i < mix.size(); ++i)
        if (mix[i]) return long(i / 2);
    return -1;
}
long last_sound(const std::vector<int16_t>& mix) {
    for (size_t i = mix.size(); i-- > 0;)
        if (mix[i]) return long(i / 2);
    return -1;
}

TEST(SoundMix, PlacesEachPlayWhereItCameOnTheRunsClock) {
    History h;
    const uint32_t b = h.buffer(pcm(44100, 16, 1), s16({1000, 2000, 3000}));
    h.at(100);
    h.capture.record(b, SoundCall::Play);
    h.at(200);
    h.capture.record(b, SoundCall::Play);  // the first has long ended
    const std::vector<int16_t> mix = h.mix(300);
    ASSERT_EQ(mix.size(), size_t(300 * 44.1 * 2));
    EXPECT_EQ(first_sound(mix), 4410);
    for (long start : {4410L, 8820L})
        for (long i = 0; i < 3; ++i) {
            EXPECT_EQ(left(mix, size_t(start + i)), 1000 * (i + 1)) << start << "+" << i;
            EXPECT_EQ(right(mix, size_t(start + i)), 1000 * (i + 1)) << "a mono buffer plays on both sides";
        }
    EXPECT_EQ(last_sound(mix), 8822);
}

TEST(SoundMix, ReadsEachFormatTheSoundLayerAllowsAndResamplesLinearly) {
    // 8-bit mono at half the mix's rate: each sample two frames, the second
    // half way to the next; 128 is silence.
    History h;
    const uint32_t b8 = h.buffer(pcm(22050, 8, 1), u8({128, 192, 64, 128}));
    h.capture.record(b8, SoundCall::Play);
    std::vector<int16_t> mix = h.mix(1);
    const int16_t expected8[] = {0, 8192, 16384, 0, -16384, -8192, 0};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(left(mix, i), expected8[i]) << i;
    EXPECT_EQ(left(mix, 7), 0) << "no step past the last sample";

    // 16-bit stereo at the mix's rate: each side as it is.
    History s;
    const uint32_t b16 = s.buffer(pcm(44100, 16, 2), s16({100, -100, 32767, -32768}));
    s.capture.record(b16, SoundCall::Play);
    mix = s.mix(1);
    EXPECT_EQ(left(mix, 0), 100);
    EXPECT_EQ(right(mix, 0), -100);
    EXPECT_EQ(left(mix, 1), 32767);
    EXPECT_EQ(right(mix, 1), -32768);
}

// Volume and pan as DirectSound applies them: hundredths of a decibel down,
// the pan taking one side down; frequency changing the pace.
TEST(SoundMix, AppliesVolumePanAndFrequency) {
    struct Case {
        const char* name;
        SoundCall call;
        int32_t value;
        double left, right;  // of 16384
        size_t frames;       // the sound's length, as heard
    } cases[] = {
        {"as made", SoundCall::Volume, 0, 16384, 16384, 4},
        {"6 dB down", SoundCall::Volume, -600, 16384 * 0.50119, 16384 * 0.50119, 4},
        {"silent at the least volume", SoundCall::Volume, -10000, 0, 0, 0},
        {"panned 6 dB right", SoundCall::Pan, 600, 16384 * 0.50119, 16384, 4},
        {"all left", SoundCall::Pan, -10000, 16384, 0, 4},
        {"at half its rate", SoundCall::Frequency, 22050, 16384, 16384, 8},
        {"at its own rate again", SoundCall::Frequency, 0, 16384, 16384, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        const uint32_t b = h.buffer(pcm(44100, 16, 1), s16({16384, 16384, 16384, 16384}), 0xE0);
        h.capture.record(b, c.call, uint32_t(c.value));
        h.capture.record(b, SoundCall::Play);
        const std::vector<int16_t> mix = h.mix(1);
        EXPECT_NEAR(left(mix, 0), c.left, 1.0);
        EXPECT_NEAR(right(mix, 0), c.right, 1.0);
        EXPECT_EQ(last_sound(mix) + 1, long(c.frames));
    }
}

// A sound ends where DirectSound ends it: at its end, at a Stop, at its last
// Release; looping, it starts over until stopped; a Play goes on from where
// the buffer stands.
TEST(SoundMix, EndsSoundsWhereDirectSoundEndsThem) {
    const std::vector<uint8_t> tone = s16(std::vector<int16_t>(441, 5000));  // 10 ms
    struct Case {
        const char* name;
        std::function<void(History&, uint32_t)> calls;
        long first, last;  // frames that sound
    } cases[] = {
        {"to its end", [](History& h, uint32_t b) { h.capture.record(b, SoundCall::Play); }, 0, 440},
        {"stopped after 220 frames",
         [](History& h, uint32_t b) {
             h.capture.record(b, SoundCall::Play);
             h.at_frame(220);
             h.capture.record(b, SoundCall::Stop);
         },
         0, 219},
        {"released after 220 frames",
         [](History& h, uint32_t b) {
             h.capture.record(b, SoundCall::Play);
             h.at_frame(220);
             h.capture.record(b, SoundCall::Released);
         },
         0, 219},
        {"looping until stopped after 1000 frames",
         [](History& h, uint32_t b) {
             h.capture.record(b, SoundCall::Play, 1);
             h.at_frame(1000);
             h.capture.record(b, SoundCall::Stop);
         },
         0, 999},
        {"stopped, then played on from where it stood",
         [](History& h, uint32_t b) {
             h.capture.record(b, SoundCall::Play);
             h.at_frame(220);
             h.capture.record(b, SoundCall::Stop);
             h.at_frame(882);
             h.capture.record(b, SoundCall::Play);  // the remaining 221 frames
         },
         0, 1102},
        {"from the position set",
         [](History& h, uint32_t b) {
             h.capture.record(b, SoundCall::Position, 2 * 400);
             h.capture.record(b, SoundCall::Play);
         },
         0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        const uint32_t b = h.buffer(pcm(44100, 16, 1), tone, 0xE0);
        c.calls(h, b);
        const std::vector<int16_t> mix = h.mix(60);
        EXPECT_EQ(first_sound(mix), c.first);
        EXPECT_EQ(last_sound(mix), c.last);
    }
}

TEST(SoundMix, SumsBuffersClipsAndLeavesOutWhatItCannotPlay) {
    History h;
    const uint32_t a = h.buffer(pcm(44100, 16, 1), s16({30000, 1000}));
    const uint32_t b = h.buffer(pcm(44100, 16, 1), s16({30000, -3000}));
    SoundFormat floats = pcm(44100, 16, 1);
    floats.tag = 3;
    const uint32_t unmixable = h.buffer(floats, s16({12345, 12345}));
    const uint32_t primary = h.buffer(pcm(44100, 16, 1), s16({12345, 12345}), 0x1);
    for (uint32_t id : {a, b, unmixable, primary}) h.capture.record(id, SoundCall::Play);
    const std::vector<int16_t> mix = h.mix(1);
    EXPECT_EQ(left(mix, 0), 32767);
    EXPECT_EQ(left(mix, 1), -2000);
}

// A duplicate plays its original's bytes, as they are when it plays.
TEST(SoundMix, DuplicatesPlayTheirOriginalsMemory) {
    History h;
    const uint32_t original = h.buffer(pcm(44100, 16, 1), s16({700, 700}));
    const uint32_t copy = h.capture.add_duplicate(original);
    const std::vector<uint8_t> later = s16({-900, -900});
    h.capture.write(original, {0, later.data(), 4}, {0, nullptr, 0});
    h.capture.record(copy, SoundCall::Play);
    EXPECT_EQ(left(h.mix(1), 0), -900);
}

TEST(SoundMix, HoldsAtMostHalfAnHour) {
    SoundCapture c;
    c.keep_history();
    SoundMix longest(c, MAX_MIX_SECONDS * 1000);
    EXPECT_FALSE(longest.cut());
    SoundMix longer(c, MAX_MIX_SECONDS * 1000 + 1);
    EXPECT_TRUE(longer.cut());
    EXPECT_EQ(longer.frames(), uint64_t(MAX_MIX_SECONDS) * MIX_RATE);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        while (size_t n = fread(block, 1, sizeof block, f)) bytes.insert(bytes.end(), block, block + n);
        fclose(f);
    }
    return bytes;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The file a player reads: a PCM header that matches the frames after it,
// which are the mix's, however many blocks they took.
TEST(WaveFile, HoldsTheMixUnderAHeaderThatDescribesIt) {
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    const std::string path = std::string(folder) + "panelhost_mix_test.wav";
    History h;
    const uint32_t b = h.buffer(pcm(44100, 16, 2), s16({-5, 5, 1234, -1234}));
    h.capture.record(b, SoundCall::Play);
    SoundMix mix(h.capture, 1000);  // 44100 frames: more than one block
    ASSERT_EQ(write_wave_file(path, mix), "");
    const std::vector<uint8_t> f = read_file(path);
    DeleteFileA(path.c_str());
    ASSERT_EQ(f.size(), 44u + 44100 * 4);
    EXPECT_EQ(memcmp(f.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(&f[4]), f.size() - 8);
    EXPECT_EQ(memcmp(&f[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(&f[16]), 16u);
    EXPECT_EQ(le16(&f[20]), 1u);  // PCM
    EXPECT_EQ(le16(&f[22]), 2u);
    EXPECT_EQ(le32(&f[24]), 44100u);
    EXPECT_EQ(le32(&f[28]), 44100u * 4);
    EXPECT_EQ(le16(&f[32]), 4u);
    EXPECT_EQ(le16(&f[34]), 16u);
    EXPECT_EQ(memcmp(&f[36], "data", 4), 0);
    EXPECT_EQ(le32(&f[40]), 44100u * 4);
    EXPECT_EQ(int16_t(le16(&f[44])), -5);
    EXPECT_EQ(int16_t(le16(&f[46])), 5);
    EXPECT_EQ(int16_t(le16(&f[50])), -1234);
    EXPECT_EQ(int16_t(le16(&f[52])), 0);

    // Where no file can go, one line says why and nothing is written.
    SoundMix again(h.capture, 10);
    const std::string why = write_wave_file(folder, again);
    EXPECT_NE(why, "");
}

}  // namespace
