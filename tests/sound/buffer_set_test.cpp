// Buffer sets against the fake DirectSound: creation and its failures, the
// pick's round robin, cut-off and restore, play, stop and the clamps.
#include "buffer_set.h"
#include "sound_fixture.h"

namespace {

using BufferSet = BufferFixture;

// Counts 0 and -5 both end up as one slot, while 1 and 3 are kept as given.
TEST_F(BufferSet, CountBelowOneGivesOneSlotInOneZeroedBlock) {
    const struct {
        int32_t count;
        int32_t slots;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        SoundBufferSet* set = buffer_set_create(device, "CLICK", c.count);
        ASSERT_NE(set, nullptr) << c.count;
        EXPECT_EQ(set->buffer_count, c.slots) << c.count;
        EXPECT_EQ(set->current_index, 0);
        // A 16-byte header and one 4-byte pointer per slot make up the block, so one slot takes 20
        // bytes and three take 28. A field added to the set, or a build with wider pointers,
        // changes this sum.
        EXPECT_EQ(local_account().last_bytes, 16 + 4u * c.slots) << c.count;
        EXPECT_TRUE(local_account().last_zeroed);
        // The set points straight at the samples and their length, which lets a later refill work
        // without searching the resource again.
        EXPECT_EQ(set->wave_data, click_samples());
        EXPECT_EQ(set->wave_size, 438u);
        for (int32_t i = 0; i < c.slots; ++i) EXPECT_NE(set->buffers[i], nullptr) << c.count;
        buffer_set_free(set);
    }
    // Four sets for four allocations: the slot array lives in the same block as the header.
    EXPECT_EQ(local_account().allocations, 4);
}

// Slot 0 is created and filled, then slots 1 and 2 are duplicated from it, both from the first and
// not from each other.
TEST_F(BufferSet, ExtraSlotsAreUnfilledDuplicatesOfTheFirst) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 3);
    ASSERT_NE(set, nullptr);
    const FakeDsoundStats s = fake_stats();
    EXPECT_EQ(s.buffers_created, 1);
    EXPECT_EQ(s.buffers_duplicated, 2);
    // A single Lock for three slots shows that only the first buffer is written.
    EXPECT_EQ(s.calls[FAKE_DSB_LOCK], 1u);
    EXPECT_EQ(buffer_info(1).duplicate_of, 0);
    EXPECT_EQ(buffer_info(2).duplicate_of, 0);
    EXPECT_TRUE(holds_click(2));  // duplicates share the first buffer's memory
    buffer_set_free(set);
}

TEST_F(BufferSet, FailedDuplicateIsReplacedByAFreshBuffer) {
    // Slot 0 needs no duplicate, so the first call serves slot 1 and the second serves slot 2.
    ASSERT_TRUE(fake_dsound_fail("DuplicateSoundBuffer", 2));  // the copy for slot 2
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 3);
    ASSERT_NE(set, nullptr);
    const FakeDsoundStats s = fake_stats();
    // Two creations are slot 0 and the replacement for slot 2; the one duplicate is slot 1.
    EXPECT_EQ(s.buffers_created, 2);
    EXPECT_EQ(s.buffers_duplicated, 1);
    // The fake reports -1 for a buffer that was created and not duplicated. Such a buffer has
    // memory of its own, so it must be filled separately, which the next check confirms.
    EXPECT_EQ(buffer_info(2).duplicate_of, -1);
    EXPECT_TRUE(holds_click(2));
    buffer_set_free(set);
}

// With both ways of getting slot 2 blocked, the half-built set has to be undone: slots 0 and 1 are
// released, the block is freed and the caller gets null.
TEST_F(BufferSet, FailedDuplicateAndFreshBufferReleaseEverything) {
    ASSERT_TRUE(fake_dsound_fail("DuplicateSoundBuffer", 2));
    ASSERT_TRUE(fake_dsound_fail("CreateSoundBuffer", 2));  // the fresh one for slot 2
    EXPECT_EQ(buffer_set_create(device, "CLICK", 3), nullptr);
    const FakeDsoundStats s = fake_stats();
    // Only slot 0 and its duplicate in slot 1 ever came into being.
    EXPECT_EQ(s.buffers_created + s.buffers_duplicated, 2);
    EXPECT_EQ(buffer_info(0).refs, 1);  // kept only by sound_3d_buffer
    EXPECT_EQ(buffer_info(1).refs, 0);
    EXPECT_EQ(local_account().live, 0);
}

TEST_F(BufferSet, CreationFailures) {
    // Missing resource: nothing allocated, DirectSound untouched.
    const uint32_t start = all_calls(fake_stats());
    EXPECT_EQ(buffer_set_create(device, "NONE", 1), nullptr);
    EXPECT_EQ(local_account().allocations, 0);
    EXPECT_EQ(all_calls(fake_stats()), start);

    // The block is allocated before the first DirectSound call, so when that allocation fails
    // there is no buffer to release.
    local_account_fail(1);
    EXPECT_EQ(buffer_set_create(device, "CLICK", 1), nullptr);
    EXPECT_EQ(all_calls(fake_stats()), start);

    // An unusable sound gives a one-slot set with an empty slot that plays
    // nothing, and no larger set at all.
    SoundBufferSet* empty = buffer_set_create(device, "NOFORMAT", 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->buffers[0], nullptr);
    const uint32_t calls = all_calls(fake_stats());
    EXPECT_EQ(buffer_set_play(empty, 0), 0);
    // Stopping a set whose slot is empty still returns 1; only a null set returns 0.
    EXPECT_EQ(buffer_set_stop(empty), 1);
    buffer_set_volume(empty, -100);
    EXPECT_EQ(all_calls(fake_stats()), calls);
    buffer_set_free(empty);
    // The same sound with three slots yields null, and the live count below shows that its block
    // was freed again.
    EXPECT_EQ(buffer_set_create(device, "NOFORMAT", 3), nullptr);
    EXPECT_EQ(local_account().live, 0);
}

// Callers may pass on the result of a failed creation unchecked: play and stop return 0, the pick
// returns null and the setters do nothing, all without a DirectSound call.
TEST_F(BufferSet, NullSetIsAccepted) {
    const uint32_t start = all_calls(fake_stats());
    buffer_set_free(nullptr);
    EXPECT_EQ(buffer_set_pick(nullptr), nullptr);
    EXPECT_EQ(buffer_set_play(nullptr, 0), 0);
    EXPECT_EQ(buffer_set_stop(nullptr), 0);
    buffer_set_pan(nullptr, 1);
    buffer_set_volume(nullptr, 1);
    buffer_set_frequency(nullptr, 1);
    EXPECT_EQ(all_calls(fake_stats()), start);
}

TEST_F(BufferSet, SingleBufferNeverOverlapsItself) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(buffer_set_play(set, 0), 1);
    // With no other slot to move to, the pick offers nothing and play returns 0. The counts below
    // show that the running sound is neither stopped nor rewound.
    EXPECT_EQ(buffer_set_play(set, 0), 0);  // still playing: left alone
    EXPECT_EQ(buffer_info(0).plays, 1u);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_STOP], 0u);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_SET_CURRENT_POSITION], 0u);
    fake_dsound_set_status(0);  // the sound ended
    EXPECT_EQ(buffer_set_play(set, 0), 1);
    EXPECT_EQ(buffer_info(0).plays, 2u);
    buffer_set_free(set);
}

TEST_F(BufferSet, IdlePlayMakesExactlyTwoDirectSoundCalls) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 1);
    ASSERT_NE(set, nullptr);
    // The baselines are taken after creation, because creating the set looks up the resource,
    // allocates and locks by itself.
    const FakeDsoundStats before = fake_stats();
    const int lookups = test_resource_lookups().calls;
    const int allocations = local_account().allocations;
    ASSERT_EQ(buffer_set_play(set, 0), 1);
    const FakeDsoundStats after = fake_stats();
    // One GetStatus for the pick and one Play. Any extra query, rewind or refill on this path
    // would break the count.
    EXPECT_EQ(all_calls(after) - all_calls(before), 2u);
    EXPECT_EQ(after.calls[FAKE_DSB_GET_STATUS] - before.calls[FAKE_DSB_GET_STATUS], 1u);
    EXPECT_EQ(after.calls[FAKE_DSB_PLAY] - before.calls[FAKE_DSB_PLAY], 1u);
    EXPECT_EQ(after.bytes_locked, before.bytes_locked);
    EXPECT_EQ(test_resource_lookups().calls, lookups);
    EXPECT_EQ(local_account().allocations, allocations);
    buffer_set_free(set);
}

TEST_F(BufferSet, RoundRobinCutsOffAndRewindsTheOldestCopy) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 3);
    ASSERT_NE(set, nullptr);
    // The first play finds slot 0 idle and stays there. Each later one finds the current slot busy
    // and moves on by one, so the index goes 0, 1, 2.
    for (int slot : {0, 1, 2}) {
        ASSERT_EQ(buffer_set_play(set, 0), 1);
        EXPECT_EQ(fake_stats().last_play_buffer, slot);
        EXPECT_EQ(set->current_index, slot);
    }
    // Each slot was idle when its turn came, so nothing had to be cut off yet.
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_STOP], 0u);
    // Moves the position away from the start, so that the zero expected below can only come from a
    // rewind.
    set->buffers[0]->SetCurrentPosition(200);  // somewhere in the running sound

    // Slot 2 is busy, so the index wraps to 0. That slot is still playing too, so it is stopped,
    // rewound and started again.
    ASSERT_EQ(buffer_set_play(set, 0), 1);
    EXPECT_EQ(fake_stats().last_play_buffer, 0);
    EXPECT_EQ(set->current_index, 0);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_STOP], 1u);
    EXPECT_EQ(buffer_info(0).position, 0u);
    EXPECT_EQ(buffer_info(0).plays, 2u);
    EXPECT_EQ(buffer_info(0).status & DSBSTATUS_PLAYING, DWORD(DSBSTATUS_PLAYING));
    // The other two copies keep their single play each; only the slot being reused is disturbed.
    EXPECT_EQ(buffer_info(1).plays + buffer_info(2).plays, 2u);
    buffer_set_free(set);
}

// The index moves only when the current buffer is busy. Once the sound has ended, slot 0 is idle
// and is taken again, although slots 1 and 2 have never played.
TEST_F(BufferSet, FinishedSoundReusesTheSameSlot) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 3);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(buffer_set_play(set, 0), 1);
    fake_dsound_set_status(0);
    ASSERT_EQ(buffer_set_play(set, 0), 1);
    EXPECT_EQ(buffer_info(0).plays, 2u);
    EXPECT_EQ(set->current_index, 0);
    buffer_set_free(set);
}

TEST_F(BufferSet, LoopingOnlyOnASingleBuffer) {
    SoundBufferSet* one = buffer_set_create(device, "CLICK", 1);
    SoundBufferSet* two = buffer_set_create(device, "CLICK", 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(buffer_set_play(one, DSBPLAY_LOOPING), 1);
    EXPECT_EQ(fake_stats().last_play_flags, DWORD(DSBPLAY_LOOPING));

    // With slot 0 busy, a looping play that got as far as the pick would move the index to 1,
    // which the last check would catch.
    ASSERT_EQ(buffer_set_play(two, 0), 1);  // its current buffer now plays
    const uint32_t calls = all_calls(fake_stats());
    EXPECT_EQ(buffer_set_play(two, DSBPLAY_LOOPING), 0);
    // The looping flag is tested as a bit, so combining it with another flag does not get past the
    // refusal.
    EXPECT_EQ(buffer_set_play(two, DSBPLAY_LOOPING | 0x10), 0);
    // The refusal comes before even the status query.
    EXPECT_EQ(all_calls(fake_stats()), calls);
    EXPECT_EQ(two->current_index, 0);
    buffer_set_free(one);
    buffer_set_free(two);
}

TEST_F(BufferSet, PlayFailureIsReported) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 1);
    ASSERT_NE(set, nullptr);
    // Only the first Play fails, so the second attempt shows that a failed play leaves the set
    // usable.
    ASSERT_TRUE(fake_dsound_fail("Play", 1));
    EXPECT_EQ(buffer_set_play(set, 0), 0);
    EXPECT_EQ(buffer_set_play(set, 0), 1);
    buffer_set_free(set);
}

TEST_F(BufferSet, FailedStatusQueryCountsAsIdle) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 1);
    ASSERT_NE(set, nullptr);
    // The fake writes every status bit into a failed query's output.
    ASSERT_TRUE(fake_dsound_fail("GetStatus", 1));
    // If the output of the failed query were used, the buffer would look both playing and lost,
    // and play would refuse or try a restore.
    EXPECT_EQ(buffer_set_play(set, 0), 1);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_RESTORE], 0u);
    buffer_set_free(set);
}

TEST_F(BufferSet, LostBufferIsRestoredRefilledAndPlayed) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 1);
    ASSERT_NE(set, nullptr);
    fake_dsound_set_status(DSBSTATUS_BUFFERLOST);
    const int lookups = test_resource_lookups().calls;
    ASSERT_EQ(buffer_set_play(set, 0), 1);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_RESTORE], 1u);
    // Restore gives back the memory but not its contents, so the samples must be written again
    // before Play.
    EXPECT_TRUE(holds_click(0));
    EXPECT_EQ(buffer_info(0).plays, 1u);
    EXPECT_EQ(test_resource_lookups().calls,
              lookups);  // refilled from the set's copy of the pointer
    buffer_set_free(set);
}

TEST_F(BufferSet, LostBufferThatCannotBeRestoredIsTriedAgainNextTime) {
    // The two steps of a recovery: getting the memory back, and locking it for the refill.
    const char* failing[] = {"Restore", "Lock"};
    for (const char* call : failing) {
        SoundBufferSet* set = buffer_set_create(device, "CLICK", 1);
        ASSERT_NE(set, nullptr);
        const FakeDsoundStats before = fake_stats();
        // With -1 each such call fails until the 0 further down switches the failure off.
        ASSERT_TRUE(fake_dsound_fail(call, -1));
        fake_dsound_set_status(DSBSTATUS_BUFFERLOST);
        EXPECT_EQ(buffer_set_play(set, 0), 0) << call;
        // Marked lost again so that the pan meets a lost buffer too, since in the Lock round
        // Restore itself succeeds.
        fake_dsound_set_status(DSBSTATUS_BUFFERLOST);
        buffer_set_pan(set, 5);
        const FakeDsoundStats after = fake_stats();
        EXPECT_EQ(after.calls[FAKE_DSB_PLAY], before.calls[FAKE_DSB_PLAY]) << call;
        EXPECT_EQ(after.calls[FAKE_DSB_SET_PAN], before.calls[FAKE_DSB_SET_PAN]) << call;
        // One attempt from the play and one from the pan: a failed recovery is not remembered, and
        // the next pick tries again.
        EXPECT_EQ(after.calls[FAKE_DSB_RESTORE] - before.calls[FAKE_DSB_RESTORE], 2u) << call;
        EXPECT_EQ(set->current_index, 0);

        fake_dsound_fail(call, 0);
        fake_dsound_set_status(DSBSTATUS_BUFFERLOST);
        EXPECT_EQ(buffer_set_play(set, 0), 1) << call;
        // Asks the fake which buffer played, because the buffer of the second round need not be
        // number 0.
        EXPECT_TRUE(holds_click(fake_stats().last_play_buffer)) << call;
        buffer_set_free(set);
    }
}

TEST_F(BufferSet, StopStopsAndRewindsEverySlot) {
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 3);
    ASSERT_NE(set, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(buffer_set_play(set, 0), 1);
    // Moves each buffer off the start so that the rewind can be seen.
    for (int i = 0; i < 3; ++i) set->buffers[i]->SetCurrentPosition(100);
    EXPECT_EQ(buffer_set_stop(set), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buffer_info(i).status, 0u) << i;
        EXPECT_EQ(buffer_info(i).position, 0u) << i;
    }
    // Failures of Stop and rewind are not reported.
    ASSERT_TRUE(fake_dsound_fail("Stop", -1));
    EXPECT_EQ(buffer_set_stop(set), 1);
    buffer_set_free(set);
}

// One row of the clamp table: apply hands given to a setter, and the DirectSound call numbered
// call must receive passed.
struct Clamp {
    const char* what;
    void (*apply)(SoundBufferSet*, uint32_t);
    // Unsigned so that one function type fits all three setters. A negative value travels as its
    // bit pattern: uint32_t(-2500) becomes -2500 again in the wrapper's cast.
    uint32_t given;
    int call;
    // Wide enough for negative pans and volumes as well as any unsigned frequency.
    int64_t passed;
};

void pan(SoundBufferSet* s, uint32_t v) {
    buffer_set_pan(s, int32_t(v));
}
void volume(SoundBufferSet* s, uint32_t v) {
    buffer_set_volume(s, int32_t(v));
}
// No cast here, as frequencies are unsigned: 4294967295 must clamp to the upper limit and not be
// taken for -1.
void frequency(SoundBufferSet* s, uint32_t v) {
    buffer_set_frequency(s, v);
}

int64_t last_value(const FakeDsoundStats& s, int call) {
    switch (call) {
        case FAKE_DSB_SET_PAN:
            return s.last_pan;
        case FAKE_DSB_SET_VOLUME:
            return s.last_volume;
        // Stands for frequency; a row for a further setter needs its own case, or it would be
        // compared with the last frequency.
        default:
            return s.last_frequency;
    }
}

class BufferSetClamp : public BufferFixture, public testing::WithParamInterface<Clamp> {};

TEST_P(BufferSetClamp, PassesTheClampedValue) {
    const Clamp& c = GetParam();
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 1);
    ASSERT_NE(set, nullptr);
    c.apply(set, c.given);
    const FakeDsoundStats s = fake_stats();
    // The fresh set is idle, so the setter gets through; an out-of-range value is adjusted and
    // still passed on, not dropped.
    EXPECT_EQ(s.calls[c.call], 1u) << c.what;
    EXPECT_EQ(last_value(s, c.call), c.passed) << c.what;
    buffer_set_free(set);
}

// The limits are 100 to 100000 for frequency, -10000 to 0 for volume and -10000 to 10000 for pan.
// Rows just past a limit sit beside values that must pass unchanged. Frequency 0, which
// DirectSound itself takes as the original rate, becomes 100 here.
INSTANTIATE_TEST_SUITE_P(
    Ranges, BufferSetClamp,
    testing::Values(Clamp{"frequency 0", frequency, 0, FAKE_DSB_SET_FREQUENCY, 100},
                    Clamp{"frequency 99", frequency, 99, FAKE_DSB_SET_FREQUENCY, 100},
                    Clamp{"frequency 22050", frequency, 22050, FAKE_DSB_SET_FREQUENCY, 22050},
                    Clamp{"frequency 100001", frequency, 100001, FAKE_DSB_SET_FREQUENCY, 100000},
                    Clamp{"frequency max", frequency, 4294967295u, FAKE_DSB_SET_FREQUENCY, 100000},
                    Clamp{"volume 1", volume, 1, FAKE_DSB_SET_VOLUME, 0},
                    Clamp{"volume -10001", volume, uint32_t(-10001), FAKE_DSB_SET_VOLUME, -10000},
                    Clamp{"volume -2500", volume, uint32_t(-2500), FAKE_DSB_SET_VOLUME, -2500},
                    Clamp{"volume min int", volume, 0x80000000u, FAKE_DSB_SET_VOLUME, -10000},
                    Clamp{"pan 10001", pan, 10001, FAKE_DSB_SET_PAN, 10000},
                    Clamp{"pan -10001", pan, uint32_t(-10001), FAKE_DSB_SET_PAN, -10000},
                    Clamp{"pan -3", pan, uint32_t(-3), FAKE_DSB_SET_PAN, -3}));

TEST_F(BufferSet, ParameterCallsGoThroughThePick) {
    // Busy single buffer: the running sound keeps its parameters.
    SoundBufferSet* one = buffer_set_create(device, "CLICK", 1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(buffer_set_play(one, 0), 1);
    // The setters use the same pick as play, so a busy single buffer gives them nothing to change.
    buffer_set_pan(one, 300);
    buffer_set_volume(one, -300);
    buffer_set_frequency(one, 11025);
    FakeDsoundStats s = fake_stats();
    EXPECT_EQ(
        s.calls[FAKE_DSB_SET_PAN] + s.calls[FAKE_DSB_SET_VOLUME] + s.calls[FAKE_DSB_SET_FREQUENCY],
        0u);

    // Three buffers, current one playing: the call moves on like a play, and
    // the next play starts the buffer that got the parameter.
    SoundBufferSet* three = buffer_set_create(device, "CLICK", 3);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(buffer_set_play(three, 0), 1);
    buffer_set_frequency(three, 11025);
    EXPECT_EQ(three->current_index, 1);
    // The fake numbers buffers across sets, and the first set already used one, so the tuned
    // buffer is looked up and not assumed to be number 1.
    const int tuned = fake_stats().last_param_buffer;
    EXPECT_EQ(buffer_info(tuned).frequency, 11025u);
    // Slot 1 was tuned but not started, so it is idle and the pick stays on it.
    ASSERT_EQ(buffer_set_play(three, 0), 1);
    EXPECT_EQ(fake_stats().last_play_buffer, tuned);
    EXPECT_EQ(three->current_index, 1);
    buffer_set_free(one);
    buffer_set_free(three);
}

}  // namespace
