// The whole layer on Wine's own DirectSound, as the gauge uses it. The sound
// card is an ALSA file sink; the script that runs this checks the recording.
#include <gtest/gtest.h>

#include "buffer_set.h"
#include "sound.h"
#include "sound_state.h"

namespace {

TEST(RealDirectSound, PlaysTheTableAndClosesCleanly) {
    SoundRecord tone = {"TONE", nullptr};
    SoundRecord click = {"CLICK", nullptr};
    SoundRecord missing = {"NO_SUCH_SOUND", nullptr};
    SoundRecord* table[] = {&tone, &click, &missing, nullptr};

    sound_system_open(table, GetModuleHandleA(nullptr));
    ASSERT_NE(sound_device, nullptr);
    ASSERT_NE(tone.buffer_set, nullptr);
    ASSERT_NE(click.buffer_set, nullptr);
    ASSERT_NE(tone.buffer_set->buffers[0], nullptr);
    ASSERT_NE(click.buffer_set->buffers[0], nullptr);
    EXPECT_EQ(missing.buffer_set, nullptr);
    EXPECT_NE(sound_3d_buffer, nullptr);

    // The 0.5 s tone: a second play while it runs is refused.
    EXPECT_EQ(sound_play(&tone, 0), 1);
    Sleep(50);
    EXPECT_EQ(sound_play(&tone, 0), 0);
    Sleep(700);
    EXPECT_EQ(sound_play(&click, 0), 1);
    Sleep(300);
    EXPECT_EQ(sound_play(&click, 0), 1);  // the first click has ended
    EXPECT_EQ(sound_play(&missing, 0), 0);
    Sleep(300);

    sound_system_close(table);
    EXPECT_EQ(sound_device, nullptr);
    EXPECT_EQ(sound_3d_buffer, nullptr);
    EXPECT_EQ(tone.buffer_set, nullptr);
}

}  // namespace
