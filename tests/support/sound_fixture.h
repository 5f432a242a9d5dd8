// Shared set-up for tests of the layer against the fake DirectSound: fresh
// fake, memory account and resources for every test, and a check that
// everything handed out came back.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include "fake_dsound_checks.h"
#include "local_account_checks.h"
#include "sound_state.h"
#include "test_resources.h"
#include "wave_images.h"

inline FakeDsoundStats fake_stats() {
    FakeDsoundStats s;
    fake_dsound_stats(&s);
    return s;
}

inline uint32_t all_calls(const FakeDsoundStats& s) {
    uint32_t total = 0;
    for (uint32_t n : s.calls) total += n;
    return total;
}

inline FakeDsoundBufferInfo buffer_info(int id) {
    FakeDsoundBufferInfo info;
    fake_dsound_buffer_info(id, &info);
    return info;
}

// The click's sample bytes as the resource holds them.
inline const uint8_t* click_samples() {
    return test_resource("CLICK").data() + 58;
}

inline bool holds_click(int buffer_id) {
    const FakeDsoundBufferInfo info = buffer_info(buffer_id);
    return info.memory && info.bytes == 438 && memcmp(info.memory, click_samples(), 438) == 0;
}

class SoundFixture : public testing::Test {
protected:
    void SetUp() override {
        fake_dsound_reset();
        local_account_reset();
        test_resources_clear();
        test_resources_add("CLICK", click_wave());
        // Found, but DirectSound gets a null format or a zero size.
        test_resources_add("NOFORMAT", make_wave({{"data", 64}}));
        // The click's own PCM format, so that DirectSound is given a format.
        std::vector<uint8_t> no_data = make_wave({{"fmt ", 16}});
        memcpy(no_data.data() + 20, click_wave().data() + 20, 16);
        test_resources_add("NODATA", no_data);
        sound_device = nullptr;
        sound_3d_buffer = nullptr;
        sound_resource_module = GetModuleHandleA(nullptr);
    }

    // Every interface handed out released exactly once, every block freed.
    static void expect_everything_released() {
        expect_nothing_kept(fake_stats());
        expect_memory_returned();
    }
};

// Buffer-level tests get a device of their own; tear-down releases what
// sound_system_close would (the last 3-D control, then the device).
class BufferFixture : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    }
    void TearDown() override {
        if (sound_3d_buffer) sound_3d_buffer->Release();
        sound_3d_buffer = nullptr;
        device->Release();
        expect_everything_released();
    }
    IDirectSound* device = nullptr;
};
