// The ignitor's click sound through the real module and the fake dsound.dll:
// what install asks of DirectSound, what one click costs on an idle, a busy
// and a lost buffer and with no device at all, and kill giving it all back.
#include "ignitor_rig.h"

#include <dsound.h>

namespace {

class SoundPaths : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake_dsound_api().complete()) << "run with WINE_DSOUND=fake (tools/wine-env.sh) and the fake beside the test";
        fake().reset();
        rig.load();
    }
    static const FakeDsoundApi& fake() { return fake_dsound_api(); }
    bool holds_click(int id) const {
        const FakeDsoundBufferInfo b = fake().buffer(id);
        return b.memory && b.bytes == rig.click_wave.sample_bytes &&
               memcmp(b.memory, rig.click_wave.samples, b.bytes) == 0;
    }

    FakeDsoundIgnitorRig rig;
};

TEST_F(SoundPaths, InstallMakesOneBufferOfTheClickAndKillReleasesIt) {
    ASSERT_EQ(rig.click_wave.sample_bytes, 438u);
    rig.install();
    FakeDsoundStats s = fake().stats();
    EXPECT_EQ(calls_between({}, s), (DsCalls{{"DirectSoundCreate", 1},
                                             {"SetCooperativeLevel", 1},
                                             {"CreateSoundBuffer", 1},
                                             {"Lock", 1},
                                             {"Unlock", 1},
                                             {"QueryInterface", 1}}));
    EXPECT_EQ(s.last_create_guid, nullptr);  // the default device
    EXPECT_EQ(s.last_cooperative_level, uint32_t(DSSCL_NORMAL));
    EXPECT_EQ(s.last_cooperative_window, GetActiveWindow());
    EXPECT_EQ(s.last_desc_size, 20u);
    EXPECT_EQ(s.last_desc_flags, 0x100F2u);
    EXPECT_EQ(s.last_desc_bytes, 438u);
    EXPECT_EQ(s.last_desc_format, rig.click_wave.format);  // straight out of the resource image
    EXPECT_EQ(s.live_devices, 1);
    EXPECT_EQ(s.live_buffers, 1);
    EXPECT_EQ(s.interfaces_3d, 1);
    ASSERT_EQ(fake().buffer_count(), 1);
    EXPECT_TRUE(holds_click(0));
    EXPECT_EQ(fake().buffer(0).plays, 0u);

    // One buffer set: one zero-filled block with room for its one slot.
    const LocalAccount& memory = local_account();
    EXPECT_EQ(memory.allocations, 1);
    EXPECT_EQ(memory.live, 1);
    EXPECT_TRUE(memory.last_flags & LMEM_ZEROINIT);
    EXPECT_FALSE(memory.last_flags & LMEM_MOVEABLE);
    EXPECT_TRUE(memory.last_zeroed);
    EXPECT_GE(memory.last_bytes, 20u);

    const FakeDsoundStats before_kill = s;
    rig.kill();
    s = fake().stats();
    EXPECT_EQ(calls_between(before_kill, s), (DsCalls{{"IDirectSound::Release", 1},
                                                      {"IDirectSoundBuffer::Release", 1},
                                                      {"IDirectSound3DBuffer::Release", 1}}));
    expect_all_released(s);
    expect_memory_returned();
}

struct ClickPath {
    const char* name;
    bool no_device;       // DirectSoundCreate fails at install
    uint32_t status;      // what the buffer reports at the click
    uint32_t lock_split;  // Lock hands out two regions, the first this long
    DsCalls calls;        // what the click asks of DirectSound
    bool refilled;        // the buffer's contents were written again
};

void PrintTo(const ClickPath& path, std::ostream* os) { *os << path.name; }

class ClickPaths : public SoundPaths, public testing::WithParamInterface<ClickPath> {};

TEST_P(ClickPaths, ClickPlaysWhatItShouldAndToggles) {
    const ClickPath& path = GetParam();
    if (path.no_device) { ASSERT_TRUE(fake().fail("DirectSoundCreate", 1)); }
    rig.install();
    fake().set_status(path.status);
    fake().set_lock_split(path.lock_split);
    const FakeDsoundStats before = fake().stats();
    const uint32_t plays_before = fake().buffer(0).plays;

    rig.click();
    ASSERT_TRUE(rig.at_ign());
    const FakeDsoundStats after = fake().stats();
    EXPECT_EQ(calls_between(before, after), path.calls);
    if (path.calls.count("Play")) {
        EXPECT_EQ(fake().buffer(0).plays, plays_before + 1);
        EXPECT_EQ(after.last_play_flags, 0u);  // once, not looping
        EXPECT_EQ(after.last_play_buffer, 0);
    }
    if (path.refilled) {
        EXPECT_TRUE(holds_click(0)) << "the lost buffer was not refilled with the click's samples";
        EXPECT_EQ(after.bytes_locked - before.bytes_locked, 438u);
    }
    rig.check_interlock(3);

    rig.kill();
    const FakeDsoundStats end = fake().stats();
    if (path.no_device) {
        EXPECT_EQ(fake().buffer_count(), 0);
        EXPECT_EQ(local_account().allocations, 0);
        EXPECT_EQ(calls_between(before, end), DsCalls{});  // kill has nothing to release
    }
    expect_all_released(end);
    expect_memory_returned();
}

const DsCalls lost_calls = {{"GetStatus", 1}, {"Restore", 1}, {"Lock", 1}, {"Unlock", 1}, {"Play", 1}};

INSTANTIATE_TEST_SUITE_P(Paths, ClickPaths,
                         testing::Values(ClickPath{"Idle", false, 0, 0, {{"GetStatus", 1}, {"Play", 1}}, false},
                                         // A single buffer still playing is left alone: no cut-off, no second Play.
                                         ClickPath{"Busy", false, DSBSTATUS_PLAYING, 0, {{"GetStatus", 1}}, false},
                                         ClickPath{"Lost", false, DSBSTATUS_BUFFERLOST, 0, lost_calls, true},
                                         ClickPath{"LostRefilledInTwoRegions", false, DSBSTATUS_BUFFERLOST, 100,
                                                   lost_calls, true},
                                         ClickPath{"NoDevice", true, 0, 0, {}, false}),
                         [](const testing::TestParamInfo<ClickPath>& info) { return std::string(info.param.name); });

// The fake keeps a played buffer playing until told otherwise: a quick second
// click finds the click still sounding, a later one finds it over.
TEST_F(SoundPaths, ClicksWhileTheClickSoundsAndAfter) {
    rig.install();
    const struct {
        bool sound_over_before;
        uint32_t plays_after;
    } clicks[] = {{false, 1}, {false, 1}, {false, 1}, {true, 2}, {false, 2}, {true, 3}};
    for (const auto& c : clicks) {
        if (c.sound_over_before) fake().set_status(0);
        rig.click();
        EXPECT_EQ(fake().buffer(0).plays, c.plays_after);
    }
    const FakeDsoundStats s = fake().stats();
    EXPECT_EQ(calls_of(s, "Stop"), 0u);
    EXPECT_EQ(calls_of(s, "SetCurrentPosition"), 0u);
    EXPECT_EQ(calls_of(s, "GetStatus"), 6u);
    rig.kill();
    expect_all_released(fake().stats());
}

}  // namespace
