// The device and the sound table: open, close and the record-level calls,
// with the fake's DirectSoundCreate linked in place of dsound.dll.
#include "buffer_set.h"
#include "sound.h"
#include "sound_fixture.h"

namespace {

// Gives each test a fresh table with one record that has a resource and one that has none, then
// checks after the test that nothing is still held.
class SoundSystem : public SoundFixture {
protected:
    void TearDown() override {
        // Many tests have already closed the table themselves, so this relies on a repeated close
        // being harmless.
        sound_system_close(table);
        expect_everything_released();
        EXPECT_EQ(sound_device, nullptr);
        EXPECT_EQ(sound_3d_buffer, nullptr);
    }
    SoundRecord click = {"CLICK", nullptr};
    SoundRecord missing = {"NO_SUCH_SOUND", nullptr};
    // The null entry ends the table; sound_system_open and sound_system_close are given no count.
    SoundRecord* table[3] = {&click, &missing, nullptr};
    // The tests only compare this handle with what the sound layer stored and passed to the
    // lookup, so it need not name a loaded module.
    const HMODULE module = reinterpret_cast<HMODULE>(0x10000000);
};

// Follows one full cycle: device, cooperative level, lookup, sets, playing, close. A record
// without a resource ends up with a null set, and playing it returns 0 instead of failing the
// whole open.
TEST_F(SoundSystem, OpenMakesOneSetPerRecordAndCloseReleasesAll) {
    sound_system_open(table, module);
    const FakeDsoundStats s = fake_stats();
    EXPECT_EQ(s.calls[FAKE_DS_CREATE], 1u);
    // A null GUID asks DirectSound for the default device.
    EXPECT_EQ(s.last_create_guid, nullptr);
    EXPECT_EQ(s.last_cooperative_level, DWORD(DSSCL_NORMAL));
    EXPECT_EQ(s.last_cooperative_window, GetActiveWindow());
    EXPECT_EQ(sound_resource_module, module);
    EXPECT_EQ(test_resource_lookups().last_module, module);
    ASSERT_NE(click.buffer_set, nullptr);
    EXPECT_EQ(click.buffer_set->buffer_count, 1);
    EXPECT_EQ(missing.buffer_set, nullptr);

    EXPECT_EQ(sound_play(&click, 0), 1);
    // With a single slot that is still busy there is no other buffer to use, so the call returns 0
    // and the play count below stays at 1.
    EXPECT_EQ(sound_play(&click, 0), 0);  // still playing, not restarted
    EXPECT_EQ(buffer_info(0).plays, 1u);
    EXPECT_EQ(sound_play(&missing, 0), 0);

    sound_system_close(table);
    // Close must null the pointers as well as free the sets, since the records outlive it and may
    // be played, closed or opened again.
    EXPECT_EQ(click.buffer_set, nullptr);
    EXPECT_EQ(missing.buffer_set, nullptr);
    expect_everything_released();
}

TEST_F(SoundSystem, RepeatedOpenAndCloseLeaksNothing) {
    // Each install and kill of the gauge is one open and one close.
    for (int round = 0; round < 3; ++round) {
        sound_system_open(table, module);
        ASSERT_NE(click.buffer_set, nullptr);
        EXPECT_EQ(sound_play(&click, 0), 1);
        sound_system_close(table);
        const FakeDsoundStats s = fake_stats();
        EXPECT_EQ(s.live_buffers, 0) << round;
        EXPECT_EQ(s.live_devices, 0) << round;
        // Guards the order inside close: buffers have to go before the device that made them.
        EXPECT_EQ(s.buffers_outliving_device, 0) << round;
    }
    // Counts every device made, so three rounds give 3 although none is alive any more.
    EXPECT_EQ(fake_stats().devices_created, 3);
}

// Installed twice without a kill between: the second open takes the place of
// the first instead of stranding its device and buffers.
TEST_F(SoundSystem, SecondOpenReplacesTheFirst) {
    sound_system_open(table, module);
    ASSERT_NE(click.buffer_set, nullptr);
    sound_system_open(table, module);
    ASSERT_NE(click.buffer_set, nullptr);
    FakeDsoundStats s = fake_stats();
    // Two devices made but one alive shows that the second open released the first. The single
    // live buffer shows the same for the sets.
    EXPECT_EQ(s.devices_created, 2);
    EXPECT_EQ(s.live_devices, 1);
    EXPECT_EQ(s.live_buffers, 1);
    EXPECT_EQ(sound_play(&click, 0), 1);
    sound_system_close(table);
    expect_everything_released();
}

TEST_F(SoundSystem, NoDeviceMeansNoSetsAndNothingToClose) {
    ASSERT_TRUE(fake_dsound_fail("DirectSoundCreate", 1));
    sound_system_open(table, module);
    EXPECT_EQ(sound_resource_module, module);  // stored before anything can fail
    EXPECT_EQ(sound_device, nullptr);
    EXPECT_EQ(click.buffer_set, nullptr);
    EXPECT_EQ(sound_play(&click, 0), 0);
    EXPECT_EQ(sound_stop(&click), 0);
    // With no device and no sets, close must not make a single DirectSound call, so the total is
    // taken just before it.
    const uint32_t calls = all_calls(fake_stats());
    sound_system_close(table);
    EXPECT_EQ(all_calls(fake_stats()), calls);
}

// Here the device does exist when the open fails, so it must be released again and the global left
// null.
TEST_F(SoundSystem, RefusedCooperativeLevelReleasesTheDevice) {
    ASSERT_TRUE(fake_dsound_fail("SetCooperativeLevel", 1));
    sound_system_open(table, module);
    EXPECT_EQ(sound_device, nullptr);
    EXPECT_EQ(click.buffer_set, nullptr);
    const FakeDsoundStats s = fake_stats();
    EXPECT_EQ(s.live_devices, 0);
    // No buffer is requested and no allocation counted, so the open gives up before it makes a set
    // for any record.
    EXPECT_EQ(s.calls[FAKE_DS_CREATE_SOUND_BUFFER], 0u);
    EXPECT_EQ(local_account().allocations, 0);
}

TEST_F(SoundSystem, EmptyTableOpensAndClosesTheDevice) {
    // A table holding only its end marker still opens the device, but there is nothing to create
    // buffers for.
    SoundRecord* empty[] = {nullptr};
    sound_system_open(empty, module);
    EXPECT_NE(sound_device, nullptr);
    EXPECT_EQ(fake_stats().calls[FAKE_DS_CREATE_SOUND_BUFFER], 0u);
    sound_system_close(empty);
    EXPECT_EQ(sound_device, nullptr);
    EXPECT_EQ(fake_stats().live_devices, 0);
}

TEST_F(SoundSystem, CloseWithoutOpenAndSecondCloseDoNothing) {
    sound_system_close(table);
    EXPECT_EQ(all_calls(fake_stats()), 0u);
    sound_system_open(table, module);
    sound_system_close(table);
    // Taken after the first close, so any call made by the second one would show as a difference.
    const uint32_t calls = all_calls(fake_stats());
    sound_system_close(table);
    EXPECT_EQ(all_calls(fake_stats()), calls);
}

TEST_F(SoundSystem, EachFailureDuringOpenLeavesNothingBehind) {
    const char* calls[] = {"CreateSoundBuffer", "Lock", "Unlock", "QueryInterface"};
    for (const char* call : calls) {
        // Each round starts with clean counters and no failure left armed from the round before.
        fake_dsound_reset();
        ASSERT_TRUE(fake_dsound_fail(call, 1));
        sound_system_open(table, module);
        // A failed Unlock does not make creation fail, so the click still plays. The other three
        // failures leave the slot empty and sound_play returns 0.
        const bool unlock_ignored = std::string(call) == "Unlock";
        EXPECT_EQ(click.buffer_set != nullptr, true) << call;  // a one-slot set even when empty
        EXPECT_EQ(sound_play(&click, 0), unlock_ignored ? 1 : 0) << call;
        sound_system_close(table);
        expect_everything_released();
    }
}

TEST_F(SoundSystem, LoopingPlaysUntilStopped) {
    sound_system_open(table, module);
    EXPECT_EQ(sound_play(&click, DSBPLAY_LOOPING), 1);
    // A looping buffer reports both status bits; stopping it must clear the two together.
    EXPECT_EQ(buffer_info(0).status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    EXPECT_EQ(sound_stop(&click), 1);
    EXPECT_EQ(buffer_info(0).status, 0u);
    EXPECT_EQ(sound_stop(&missing), 0);
}

TEST_F(SoundSystem, SettersReachTheRecordsBuffer) {
    sound_system_open(table, module);
    // All three values lie outside DirectSound's ranges and arrive at the nearest limit: pan
    // -20000 becomes -10000, volume 5 becomes 0 and frequency 0 becomes 100.
    sound_set_pan(&click, -20000);
    sound_set_volume(&click, 5);
    sound_set_frequency(&click, 0);
    const FakeDsoundBufferInfo info = buffer_info(0);
    EXPECT_EQ(info.pan, -10000);
    EXPECT_EQ(info.volume, 0);
    EXPECT_EQ(info.frequency, 100u);
    // A record without a set has no buffer to reach, so its setters must leave the call total
    // unchanged.
    const uint32_t calls = all_calls(fake_stats());
    sound_set_pan(&missing, 1);
    sound_set_volume(&missing, 1);
    sound_set_frequency(&missing, 1);
    EXPECT_EQ(all_calls(fake_stats()), calls);
}

}  // namespace
