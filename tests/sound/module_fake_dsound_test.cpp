// The layer inside a DLL that imports DirectSoundCreate by ordinal from the
// fake dsound.dll, scripted through the fake's exported controls: the way
// module-level tests of the gauge use it.
#include <windows.h>
#include <dsound.h>
#include <gtest/gtest.h>

#include "fake_dsound.h"

namespace {

struct Api {
    HMODULE probe = nullptr, dsound = nullptr;
    void (*open)() = nullptr;
    void (*close)() = nullptr;
    int (*play)(int, uint32_t) = nullptr;
    int (*stop)(int) = nullptr;
    int (*has_set)(int) = nullptr;
    decltype(&fake_dsound_reset) reset = nullptr;
    decltype(&fake_dsound_fail) fail = nullptr;
    decltype(&fake_dsound_set_status) set_status = nullptr;
    decltype(&fake_dsound_stats) stats = nullptr;
    decltype(&fake_dsound_buffer_info) buffer_info = nullptr;
};

template <typename F>
void bind(HMODULE dll, F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

const Api& api() {
    static Api a = [] {
        Api a;
        a.probe = LoadLibraryA("sound_probe.dll");
        a.dsound = GetModuleHandleA("dsound.dll");
        if (!a.probe || !a.dsound) return a;
        bind(a.probe, a.open, "probe_open");
        bind(a.probe, a.close, "probe_close");
        bind(a.probe, a.play, "probe_play");
        bind(a.probe, a.stop, "probe_stop");
        bind(a.probe, a.has_set, "probe_has_set");
        bind(a.dsound, a.reset, "fake_dsound_reset");
        bind(a.dsound, a.fail, "fake_dsound_fail");
        bind(a.dsound, a.set_status, "fake_dsound_set_status");
        bind(a.dsound, a.stats, "fake_dsound_stats");
        bind(a.dsound, a.buffer_info, "fake_dsound_buffer_info");
        return a;
    }();
    return a;
}

FakeDsoundStats stats() {
    FakeDsoundStats s;
    api().stats(&s);
    return s;
}

class ModuleWithFakeDsound : public testing::Test {
protected:
    void SetUp() override {
        const Api& a = api();
        ASSERT_NE(a.probe, nullptr);
        ASSERT_NE(a.dsound, nullptr) << "the probe did not load dsound.dll";
        ASSERT_TRUE(a.open && a.close && a.play && a.stop && a.has_set);
        ASSERT_TRUE(a.reset && a.fail && a.set_status && a.stats && a.buffer_info)
            << "dsound.dll is not the fake";
        a.reset();
    }
    void TearDown() override {
        api().close();
        const FakeDsoundStats s = stats();
        EXPECT_EQ(s.live_devices, 0);
        EXPECT_EQ(s.live_buffers, 0);
        EXPECT_EQ(s.refs_3d, 0);
        EXPECT_EQ(s.bad_releases, 0);
        EXPECT_EQ(s.calls_on_dead, 0);
        EXPECT_EQ(s.buffers_outliving_device, 0);
    }
};

TEST_F(ModuleWithFakeDsound, PlaysThroughTheOrdinalImport) {
    api().open();
    ASSERT_TRUE(api().has_set(0));
    EXPECT_FALSE(api().has_set(1));
    EXPECT_EQ(api().play(0, 0), 1);
    EXPECT_EQ(api().play(1, 0), 0);
    const FakeDsoundStats s = stats();
    EXPECT_EQ(s.calls[FAKE_DS_CREATE], 1u);
    EXPECT_EQ(s.last_desc_bytes, 438u);
    EXPECT_EQ(s.bytes_unlocked, 438u);
    EXPECT_EQ(s.calls[FAKE_DSB_PLAY], 1u);
}

TEST_F(ModuleWithFakeDsound, NoDevice) {
    ASSERT_TRUE(api().fail("DirectSoundCreate", 1));
    api().open();
    EXPECT_FALSE(api().has_set(0));
    EXPECT_EQ(api().play(0, 0), 0);
    EXPECT_EQ(stats().calls[FAKE_DS_CREATE_SOUND_BUFFER], 0u);
}

TEST_F(ModuleWithFakeDsound, BusyAndLostBuffers) {
    api().open();
    api().set_status(DSBSTATUS_PLAYING);
    EXPECT_EQ(api().play(0, 0), 0);
    EXPECT_EQ(stats().calls[FAKE_DSB_PLAY], 0u);

    api().set_status(DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(api().play(0, 0), 1);
    const FakeDsoundStats s = stats();
    EXPECT_EQ(s.calls[FAKE_DSB_RESTORE], 1u);
    EXPECT_EQ(s.bytes_unlocked, 2 * 438u);  // filled at creation, refilled after the loss
    EXPECT_EQ(s.calls[FAKE_DSB_PLAY], 1u);
}

TEST_F(ModuleWithFakeDsound, InstallAndKillCyclesLeakNothing) {
    for (int round = 0; round < 3; ++round) {
        api().open();
        EXPECT_EQ(api().play(0, DSBPLAY_LOOPING), 1);
        EXPECT_EQ(api().stop(0), 1);
        api().close();
        EXPECT_EQ(stats().live_buffers, 0) << round;
    }
}

}  // namespace
