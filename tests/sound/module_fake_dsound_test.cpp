// The layer inside a DLL that imports DirectSoundCreate by ordinal from the
// fake dsound.dll, scripted through the fake's exported controls: the way
// module-level tests of the gauge use it.
#include <windows.h>
#include <dsound.h>
#include <gtest/gtest.h>

#include "fake_dsound_checks.h"

namespace {

// Handles and entry points of the probe DLL. Whatever could not be loaded or found stays null, and
// SetUp checks for that.
struct Api {
    HMODULE probe = nullptr, dsound = nullptr;
    void (*open)() = nullptr;
    void (*close)() = nullptr;
    int (*play)(int, uint32_t) = nullptr;
    int (*stop)(int) = nullptr;
    int (*has_set)(int) = nullptr;
};

// Filled on the first call and shared by all tests, so the DLLs are loaded once.
const Api& api() {
    static Api a = [] {
        Api a;
        a.probe = LoadLibraryA("sound_probe.dll");
        // GetModuleHandleA loads nothing: it finds dsound.dll only if loading the probe has
        // already brought it in.
        a.dsound = GetModuleHandleA("dsound.dll");
        if (!a.probe || !a.dsound) return a;
        bind_export(a.probe, a.open, "probe_open");
        bind_export(a.probe, a.close, "probe_close");
        bind_export(a.probe, a.play, "probe_play");
        bind_export(a.probe, a.stop, "probe_stop");
        bind_export(a.probe, a.has_set, "probe_has_set");
        return a;
    }();
    return a;
}

const FakeDsoundApi& fake() { return fake_dsound_api(); }
FakeDsoundStats stats() { return fake().stats(); }

class ModuleWithFakeDsound : public testing::Test {
protected:
    void SetUp() override {
        const Api& a = api();
        ASSERT_NE(a.probe, nullptr);
        ASSERT_NE(a.dsound, nullptr) << "the probe did not load dsound.dll";
        ASSERT_TRUE(a.open && a.close && a.play && a.stop && a.has_set);
        // The DLL scripted by the controls must be the very one the probe calls, or the counts
        // would belong to another copy.
        ASSERT_TRUE(fake().complete() && fake().dll == a.dsound) << "dsound.dll is not the fake";
        fake().reset();
    }
    void TearDown() override {
        // Closing comes first, as the check expects everything released. The cycle test has
        // already closed by then, so the probe must accept a second close.
        api().close();
        expect_nothing_kept(stats());
    }
};

TEST_F(ModuleWithFakeDsound, PlaysThroughTheOrdinalImport) {
    api().open();
    ASSERT_TRUE(api().has_set(0));
    // Sound 1 has no set, so its play below returns 0 and adds nothing to the Play count.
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
    ASSERT_TRUE(fake().fail("DirectSoundCreate", 1));
    api().open();
    // Without a device, open creates no set, and play simply returns 0.
    EXPECT_FALSE(api().has_set(0));
    EXPECT_EQ(api().play(0, 0), 0);
    EXPECT_EQ(stats().calls[FAKE_DS_CREATE_SOUND_BUFFER], 0u);
}

TEST_F(ModuleWithFakeDsound, BusyAndLostBuffers) {
    api().open();
    // Overrides the state from outside: the buffer counts as playing although Play was never
    // called.
    fake().set_status(DSBSTATUS_PLAYING);
    EXPECT_EQ(api().play(0, 0), 0);
    EXPECT_EQ(stats().calls[FAKE_DSB_PLAY], 0u);

    fake().set_status(DSBSTATUS_BUFFERLOST);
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
        // Checked inside the loop, so a leftover buffer is reported with the round that left it.
        EXPECT_EQ(stats().live_buffers, 0) << round;
    }
}

}  // namespace
