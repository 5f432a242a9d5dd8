// Every DirectSound call that can fail, failing at each of its calls in turn
// through a whole lifetime of sets and of the sound table: whatever fails,
// nothing handed out is kept and no freed interface is touched again.
#include "buffer_set.h"
#include "sound.h"
#include "sound_buffer.h"
#include "sound_fixture.h"

#include <set>
#include <string>

namespace {

// Sets of three on a device of the test's own: round robin, a loss, the
// setters, a reload, stop and free.
void set_lifetime() {
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr))) return;
    SoundBufferSet* set = buffer_set_create(device, "CLICK", 3);
    buffer_set_play(set, 0);
    buffer_set_play(set, 0);
    fake_dsound_set_status(DSBSTATUS_BUFFERLOST);
    buffer_set_play(set, 0);
    buffer_set_pan(set, 100);
    buffer_set_volume(set, -100);
    buffer_set_frequency(set, 8000);
    if (set) sound_buffer_reload(set->buffers[1], "CLICK");
    buffer_set_stop(set);
    buffer_set_free(set);
    SoundBufferSet* single = buffer_set_create(device, "CLICK", 1);
    buffer_set_play(single, DSBPLAY_LOOPING);
    buffer_set_free(single);
    // What sound_system_close does after the sets.
    if (sound_3d_buffer) sound_3d_buffer->Release();
    sound_3d_buffer = nullptr;
    device->Release();
}

// The gauge's use: open, plays with a loss in between, close.
void table_lifetime() {
    SoundRecord click = {"CLICK", nullptr};
    SoundRecord missing = {"NO_SUCH_SOUND", nullptr};
    SoundRecord* table[] = {&click, &missing, nullptr};
    sound_system_open(table, GetModuleHandleA(nullptr));
    sound_set_volume(&click, -500);
    sound_play(&click, 0);
    fake_dsound_set_status(DSBSTATUS_BUFFERLOST);
    sound_play(&click, 0);
    sound_play(&missing, 0);
    sound_stop(&click);
    sound_system_close(table);
    EXPECT_EQ(click.buffer_set, nullptr);
    EXPECT_EQ(sound_device, nullptr);
}

using CallNames = std::set<std::string>;

struct Lifetime {
    const char* name;
    void (*run)();
    CallNames never_made;  // failable calls the lifetime does not make at all
};

class FailureSweep : public SoundFixture, public testing::WithParamInterface<Lifetime> {};

TEST_P(FailureSweep, NothingLeaksWhateverFails) {
    CallNames not_reached;
    for (const FakeDsoundMethod& call : fake_dsound_methods) {
        if (!call.can_fail) continue;
        for (int nth = 1;; ++nth) {
            SoundFixture::SetUp();
            ASSERT_TRUE(fake_dsound_fail(call.name, nth)) << call.name;
            GetParam().run();
            const bool injected = fake_stats().failures_injected > 0;
            SCOPED_TRACE(testing::Message() << call.name << " failing at call " << nth);
            expect_everything_released();
            if (HasFailure() || !injected) {  // past the last call of this kind
                if (nth == 1) not_reached.insert(call.name);
                break;
            }
        }
    }
    EXPECT_EQ(not_reached, GetParam().never_made);
}

INSTANTIATE_TEST_SUITE_P(
    Lifetimes, FailureSweep,
    testing::Values(Lifetime{"Sets", set_lifetime, {"SetCooperativeLevel"}},
                    Lifetime{"Table", table_lifetime, {"DuplicateSoundBuffer", "SetPan", "SetFrequency"}}),
    [](const testing::TestParamInfo<Lifetime>& info) { return std::string(info.param.name); });

}  // namespace
