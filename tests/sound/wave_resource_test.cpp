// The reader on resources of this executable, through the real
// FindResourceA / LoadResource / LockResource / SizeofResource.
#include <gtest/gtest.h>

#include "wave_reader.h"

namespace {

// A resource as Windows itself reports it, to compare with what the reader returns; bytes is null
// when there is no such resource.
struct Image {
    const uint8_t* bytes;
    DWORD size;
};

Image resource_image(const char* name) {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(self, name, MAKEINTRESOURCEA(10));
    if (!info) return {nullptr, 0};
    // LockResource gives the address of the data inside the loaded module. There is nothing to
    // free, and looking the resource up again gives the same address, so the tests can compare
    // pointers.
    return {static_cast<const uint8_t*>(LockResource(LoadResource(self, info))),
            SizeofResource(self, info)};
}

// Starts each output with a value that is neither null nor zero, so a test can tell an output left
// alone from one that was cleared.
struct Outputs {
    const WAVEFORMATEX* format = reinterpret_cast<const WAVEFORMATEX*>(0x1234);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(0x5678);
    uint32_t size = 0xDEADBEEF;
    int load(HMODULE module, const char* name) {
        return wave_resource_load(module, name, &format, &data, &size);
    }
};

TEST(WaveResource, ClickResourceGivesFormatSamplesAndSize) {
    const Image click = resource_image("CLICK");
    ASSERT_NE(click.bytes, nullptr);
    ASSERT_EQ(click.size, 496u);

    Outputs out;
    EXPECT_EQ(out.load(GetModuleHandleA(nullptr), "CLICK"), 1);
    // The reader hands out pointers into the resource, valid for as long as the module stays
    // loaded.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(out.format), click.bytes + 20);
    EXPECT_EQ(out.data, click.bytes + 58);
    EXPECT_EQ(out.size, 438u);
    ASSERT_NE(out.format, nullptr);
    EXPECT_EQ(out.format->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(out.format->nChannels, 1);
    EXPECT_EQ(out.format->nSamplesPerSec, 22050u);
    EXPECT_EQ(out.format->wBitsPerSample, 8);
    EXPECT_EQ(out.format->cbSize, 36);
}

TEST(WaveResource, OnlyRequestedOutputsAreWritten) {
    const Image click = resource_image("CLICK");
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(wave_resource_load(GetModuleHandleA(nullptr), "CLICK", nullptr, &data, &size), 1);
    EXPECT_EQ(data, click.bytes + 58);
    EXPECT_EQ(size, 438u);
    // With no outputs requested, the call still tells whether the resource exists.
    EXPECT_EQ(wave_resource_load(GetModuleHandleA(nullptr), "CLICK", nullptr, nullptr, nullptr), 1);
}

// When the lookup fails the chunk walk is not reached, so the outputs keep their old values and
// only the return value of 0 tells the caller.
TEST(WaveResource, MissingResourceLeavesOutputsUntouched) {
    struct Case {
        HMODULE module;
        const char* name;
    } cases[] = {
        {GetModuleHandleA(nullptr), "NO_SUCH_SOUND"},
        {GetModuleHandleA(nullptr), "OTHERTYPE"},  // present, but not type 10
        {GetModuleHandleA("kernel32.dll"), "CLICK"},
    };
    // The last case names a resource this executable has but asks another module for it, so the
    // handle passed in must decide where the search goes.
    for (const Case& c : cases) {
        Outputs out;
        EXPECT_EQ(out.load(c.module, c.name), 0) << c.name;
        EXPECT_EQ(out.format, reinterpret_cast<const WAVEFORMATEX*>(0x1234)) << c.name;
        EXPECT_EQ(out.data, reinterpret_cast<const uint8_t*>(0x5678)) << c.name;
        EXPECT_EQ(out.size, 0xDEADBEEFu) << c.name;
    }
}

TEST(WaveResource, UnusableResourcesAreFoundButEmpty) {
    // A return value of 1 means only that the resource was found. A caller must also check the
    // pointers, which are null here.
    Outputs not_wave;
    EXPECT_EQ(not_wave.load(GetModuleHandleA(nullptr), "NOTWAVE"), 1);
    EXPECT_EQ(not_wave.format, nullptr);
    EXPECT_EQ(not_wave.data, nullptr);
    EXPECT_EQ(not_wave.size, 0u);

    // The file claims 438 sample bytes but the resource ends after 300: the
    // walk is bounded by SizeofResource, so the samples are not accepted.
    const Image truncated = resource_image("TRUNCATED");
    ASSERT_EQ(truncated.size, 300u);
    Outputs cut;
    EXPECT_EQ(cut.load(GetModuleHandleA(nullptr), "TRUNCATED"), 1);
    // The format ends at byte 38, well inside the 300 that remain, so it is still reported
    // although the samples are not.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(cut.format), truncated.bytes + 20);
    EXPECT_EQ(cut.data, nullptr);
    EXPECT_EQ(cut.size, 0u);
}

TEST(WaveResource, SixteenBitTone) {
    Outputs out;
    EXPECT_EQ(out.load(GetModuleHandleA(nullptr), "TONE"), 1);
    ASSERT_NE(out.format, nullptr);
    EXPECT_EQ(out.format->wBitsPerSample, 16);
    // In bytes, not samples: 22050 bytes hold 11025 values of 16 bits.
    EXPECT_EQ(out.size, 22050u);
    // A 16-byte format plus the 8-byte "data" header gives 24, so this resource has no extra-size
    // field, unlike the click with its 18-byte format.
    EXPECT_EQ(out.data, reinterpret_cast<const uint8_t*>(out.format) + 24);
}

}  // namespace
