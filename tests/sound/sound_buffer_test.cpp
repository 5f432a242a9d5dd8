// Single buffers: creation, fill and reload against the fake DirectSound.
#include "sound_buffer.h"
#include "sound_fixture.h"

namespace {

using SoundBuffer = BufferFixture;

// Checks what one creation hands to DirectSound and what it leaves behind: the description, the
// lookup, the filled samples, and the 3-D control in the global sound_3d_buffer.
TEST_F(SoundBuffer, CreateDescribesFillsAndTakes3DControl) {
    IDirectSoundBuffer* buffer = sound_buffer_create(device, "CLICK");
    ASSERT_NE(buffer, nullptr);
    // The statistics are copied here, so the expectations that use s describe the state right
    // after creation.
    const FakeDsoundStats s = fake_stats();
    EXPECT_EQ(s.last_desc_size, 20u);
    EXPECT_EQ(s.last_desc_flags, 0x100F2u);
    EXPECT_EQ(s.last_desc_bytes, 438u);
    // The description points into the resource itself, not at a copy: 12 bytes of RIFF header and
    // 8 of chunk header put the format at offset 20.
    EXPECT_EQ(s.last_desc_format, test_resource("CLICK").data() + 20);
    EXPECT_EQ(test_resource_lookups().last_module, GetModuleHandleA(nullptr));
    EXPECT_TRUE(holds_click(0));
    EXPECT_EQ(s.calls[FAKE_DSB_LOCK], 1u);
    EXPECT_EQ(s.bytes_unlocked, 438u);
    ASSERT_NE(sound_3d_buffer, nullptr);
    EXPECT_EQ(buffer_info(0).refs, 2);  // the caller's and the 3-D control's
    buffer->Release();
}

// sound_3d_buffer holds one control at a time, so the second creation has to give up the first
// buffer's control, or that reference would keep the first buffer alive.
TEST_F(SoundBuffer, NewBufferReleasesThePrevious3DControl) {
    IDirectSoundBuffer* first = sound_buffer_create(device, "CLICK");
    IDirectSoundBuffer* second = sound_buffer_create(device, "CLICK");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(buffer_info(0).refs_3d, 0);
    EXPECT_EQ(buffer_info(1).refs_3d, 1);
    first->Release();
    second->Release();
    // Only the last buffer stays, held by sound_3d_buffer until close.
    EXPECT_EQ(fake_stats().live_buffers, 1);
    EXPECT_EQ(buffer_info(0).refs, 0);
}

// One way for creation to fail. Rows without a failing call rely on the resource alone. A creates
// of 0 means the lookup failed before DirectSound was asked, while the rows with a missing chunk
// still expect one CreateSoundBuffer call.
struct CreateFailure {
    const char* what;
    const char* resource;
    const char* failing_call;  // or null
    int32_t hr;                // 0: the call's usual error
    uint32_t creates;          // CreateSoundBuffer calls expected
};

class SoundBufferCreateFails : public BufferFixture,
                               public testing::WithParamInterface<CreateFailure> {};

TEST_P(SoundBufferCreateFails, ReturnsNullAndKeepsNothing) {
    const CreateFailure& c = GetParam();
    // An earlier buffer's 3-D control must survive a later failure.
    IDirectSoundBuffer* earlier = sound_buffer_create(device, "CLICK");
    ASSERT_NE(earlier, nullptr);
    // Kept to show that the global still names the same control, not merely some non-null one.
    IDirectSound3DBuffer* const held = sound_3d_buffer;
    // The earlier buffer has already been counted, so calls are compared as a difference from this
    // point.
    const FakeDsoundStats before = fake_stats();
    if (c.failing_call) {
        // Armed only after the earlier buffer exists, so the failure hits the creation under test.
        // A nonzero hr picks the exact result, which S_FALSE needs because it is a success code.
        ASSERT_TRUE(c.hr ? fake_dsound_fail_hr(c.failing_call, 1, c.hr)
                         : fake_dsound_fail(c.failing_call, 1));
    }
    EXPECT_EQ(sound_buffer_create(device, c.resource), nullptr) << c.what;
    const FakeDsoundStats after = fake_stats();
    EXPECT_EQ(after.calls[FAKE_DS_CREATE_SOUND_BUFFER] - before.calls[FAKE_DS_CREATE_SOUND_BUFFER],
              c.creates)
        << c.what;
    // The one live buffer and the one 3-D reference belong to the earlier buffer; a half-made one
    // left behind would raise these counts.
    EXPECT_EQ(after.live_buffers, 1) << c.what;
    EXPECT_EQ(after.refs_3d, 1) << c.what;
    EXPECT_EQ(sound_3d_buffer, held) << c.what;
    earlier->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SoundBufferCreateFails,
    testing::Values(CreateFailure{"missing resource", "NONE", nullptr, 0, 0},
                    CreateFailure{"no format chunk", "NOFORMAT", nullptr, 0, 1},
                    CreateFailure{"no data chunk", "NODATA", nullptr, 0, 1},
                    CreateFailure{"CreateSoundBuffer fails", "CLICK", "CreateSoundBuffer", 0, 1},
                    CreateFailure{"Lock fails", "CLICK", "Lock", 0, 1},
                    CreateFailure{"no 3-D interface", "CLICK", "QueryInterface", 0, 1},
                    // Only exactly S_OK counts; what came with S_FALSE is released.
                    CreateFailure{"3-D query answers S_FALSE", "CLICK", "QueryInterface", S_FALSE,
                                  1}));

TEST_F(SoundBuffer, FillCopiesBothLockedRegions) {
    IDirectSoundBuffer* buffer = sound_buffer_create(device, "CLICK");
    ASSERT_NE(buffer, nullptr);
    // Set after creation, so only the explicit fill below meets a lock in two parts.
    fake_dsound_set_lock_split(100);
    std::vector<uint8_t> pattern(438);
    // Multiplying by 7 makes the bytes repeat only after 256. Byte 100 is 700 mod 256 = 188 and
    // byte 0 is 0, so a second region copied from the start of the source would show.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7);
    EXPECT_EQ(sound_buffer_fill(buffer, pattern.data(), 438), 1);
    EXPECT_EQ(memcmp(buffer_info(0).memory, pattern.data(), 438), 0);
    EXPECT_EQ(fake_stats().bad_unlocks, 0);
    buffer->Release();
}

TEST_F(SoundBuffer, FillRefusesWithoutLocking) {
    IDirectSoundBuffer* buffer = sound_buffer_create(device, "CLICK");
    ASSERT_NE(buffer, nullptr);
    // The three bad argument sets must be turned away before Lock, so this count may not move.
    const uint32_t locks = fake_stats().calls[FAKE_DSB_LOCK];
    const uint8_t byte = 1;
    EXPECT_EQ(sound_buffer_fill(buffer, nullptr, 10), 0);
    EXPECT_EQ(sound_buffer_fill(buffer, &byte, 0), 0);
    EXPECT_EQ(sound_buffer_fill(nullptr, &byte, 1), 0);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_LOCK], locks);

    // When Lock fails there is no region to give back, so the fill must return 0 without calling
    // Unlock.
    ASSERT_TRUE(fake_dsound_fail("Lock", 1));
    EXPECT_EQ(sound_buffer_fill(buffer, click_samples(), 438), 0);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_UNLOCK], 1u);  // only the one from creation
    buffer->Release();
}

TEST_F(SoundBuffer, ReloadRestoresAndRefillsFromTheResource) {
    IDirectSoundBuffer* buffer = sound_buffer_create(device, "CLICK");
    ASSERT_NE(buffer, nullptr);
    fake_dsound_set_status(DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(sound_buffer_reload(buffer, "CLICK"), 1);
    // The buffer already has its format, so a reload asks the resource only for samples.
    EXPECT_FALSE(test_resource_lookups().last_wanted_format);
    EXPECT_EQ(buffer_info(0).status, 0u);
    EXPECT_TRUE(holds_click(0));

    // A null buffer and a missing resource are both refused before Restore, which this count
    // proves.
    const uint32_t restores = fake_stats().calls[FAKE_DSB_RESTORE];
    EXPECT_EQ(sound_buffer_reload(nullptr, "CLICK"), 0);
    EXPECT_EQ(sound_buffer_reload(buffer, "NONE"), 0);
    EXPECT_EQ(fake_stats().calls[FAKE_DSB_RESTORE], restores);

    // The armed failure is spent on the first reload. The second gets through Restore and returns
    // 0 because NODATA has no samples.
    ASSERT_TRUE(fake_dsound_fail("Restore", 1));
    EXPECT_EQ(sound_buffer_reload(buffer, "CLICK"), 0);
    EXPECT_EQ(sound_buffer_reload(buffer, "NODATA"), 0);  // restored, nothing to fill with
    buffer->Release();
}

}  // namespace
