// The fake dsound.dll as other tests meet it: loaded by name, DirectSoundCreate
// at ordinal 1, control functions by name.
#include <windows.h>
#include <dsound.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fake_dsound_api.h"

namespace {

// With the id defined here, the tests don't need a library to supply the interface id that
// QueryInterface takes.
const GUID iid_3d = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// The derived fields must agree with the rest: one channel of 8 bits gives a block of 1 * 8 / 8 =
// 1 byte, and 22050 such blocks a second give 22050 bytes a second.
WAVEFORMATEX mono8() {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.nAvgBytesPerSec = 22050;
    f.nBlockAlign = 1;
    f.wBitsPerSample = 8;
    return f;
}

// Returns a copy taken at this moment, so a stored result does not follow later calls; the tests
// ask again after each step they check.
FakeDsoundStats stats() { return fake_dsound_api().stats(); }

// Gives each test a freshly reset fake and a valid 64-byte buffer description. There is no
// TearDown, so each test releases what it opened.
class FakeDsoundDll : public testing::Test {
protected:
    void SetUp() override {
        const FakeDsoundApi& f = fake_dsound_api();
        // These checks must come before any control is used: when the DLL fails to load, every
        // function pointer in the api is still null, and reset would be a call through null.
        ASSERT_NE(f.dll, nullptr);
        ASSERT_TRUE(f.create && f.complete());
        // The DLL stays loaded between tests, so counts and armed failures would otherwise carry
        // over. Buffer ids also start again at 0, which lets a test look up its first buffer by
        // that id.
        f.reset();
        format = mono8();
        // The older, shorter description layout: four 4-byte fields and a 4-byte pointer make 20
        // bytes in a 32-bit build, the size a later test expects the fake to have recorded. The
        // variable itself is the longer DSBUFFERDESC.
        desc.dwSize = sizeof(DSBUFFERDESC1);
        desc.dwFlags = 0x100F2;
        desc.dwBufferBytes = 64;
        desc.lpwfxFormat = &format;
    }
    // A device and one buffer of `desc`.
    void open_buffer() {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with null pointers.
        ASSERT_EQ(fake_dsound_api().create(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    }
    WAVEFORMATEX format;
    DSBUFFERDESC desc = {};
    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
};

TEST_F(FakeDsoundDll, IsTheFakeAndExportsCreateByOrdinalAndName) {
    // Used only in the failure message, to show which dsound.dll was loaded.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(fake_dsound_api().dll, path, MAX_PATH);
    EXPECT_EQ(GetModuleHandleA("dsound.dll"), fake_dsound_api().dll);
    // `create` was bound through ordinal 1, so equal addresses show that the ordinal and the name
    // lead to the same function.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(fake_dsound_api().dll, "DirectSoundCreate")),
              reinterpret_cast<void*>(fake_dsound_api().create))
        << path;
    EXPECT_EQ(fake_dsound_api().call_id("Play"), FAKE_DSB_PLAY);
    EXPECT_EQ(fake_dsound_api().call_id("no such call"), -1);
    EXPECT_EQ(fake_dsound_api().fail("IDirectSoundBuffer::Release", 1), 0);  // cannot fail
    // The DLL's names and scripts agree with the list the tests read.
    for (const FakeDsoundMethod& m : fake_dsound_methods) {
        EXPECT_EQ(fake_dsound_api().call_id(m.name), m.id) << m.name;
        // An nth of 0 disarms, so this asks whether a method can fail without leaving any failure
        // armed for the calls that follow.
        EXPECT_EQ(fake_dsound_api().fail(m.name, 0) != 0, m.can_fail) << m.name;
    }
}

// Every vtable slot is filled: what the fake does not model answers
// E_NOTIMPL and is counted as its interface's other call.
TEST_F(FakeDsoundDll, MethodsItDoesNotModelAreCountedAsOther) {
    ASSERT_NO_FATAL_FAILURE(open_buffer());
    IDirectSound3DBuffer* d3 = nullptr;
    ASSERT_EQ(buffer->QueryInterface(iid_3d, reinterpret_cast<void**>(&d3)), S_OK);

    DWORD word = 0;
    LONG level = 0;
    D3DVALUE value = 0;
    D3DVECTOR vector = {};
    DS3DBUFFER all = {};
    all.dwSize = sizeof all;
    DSCAPS device_caps = {};
    DSBCAPS buffer_caps = {};
    WAVEFORMATEX format_out = {};
    // Each group pairs a counter with the calls that should raise it. The lambdas capture the
    // locals above by reference, so those must outlive the loop below.
    const struct {
        int counter;
        std::vector<std::function<HRESULT()>> calls;
    } groups[] = {
        {FAKE_DS_OTHER,
         {[&] { return ds->GetCaps(&device_caps); }, [&] { return ds->Compact(); },
          [&] { return ds->GetSpeakerConfig(&word); }, [&] { return ds->SetSpeakerConfig(0); },
          [&] { return ds->Initialize(nullptr); }}},
        {FAKE_DSB_OTHER,
         {[&] { return buffer->GetCaps(&buffer_caps); }, [&] { return buffer->GetCurrentPosition(&word, &word); },
          [&] { return buffer->GetFormat(&format_out, sizeof format_out, &word); },
          [&] { return buffer->GetVolume(&level); }, [&] { return buffer->GetPan(&level); },
          [&] { return buffer->GetFrequency(&word); }, [&] { return buffer->Initialize(ds, &desc); },
          [&] { return buffer->SetFormat(&format); }}},
        {FAKE_DS3D_OTHER,
         {[&] { return d3->GetAllParameters(&all); }, [&] { return d3->GetConeAngles(&word, &word); },
          [&] { return d3->GetConeOrientation(&vector); }, [&] { return d3->GetConeOutsideVolume(&level); },
          [&] { return d3->GetMaxDistance(&value); }, [&] { return d3->GetMinDistance(&value); },
          [&] { return d3->GetMode(&word); }, [&] { return d3->GetPosition(&vector); },
          [&] { return d3->GetVelocity(&vector); }, [&] { return d3->SetAllParameters(&all, DS3D_IMMEDIATE); },
          [&] { return d3->SetConeAngles(10, 20, DS3D_IMMEDIATE); },
          [&] { return d3->SetConeOrientation(0, 0, 1, DS3D_IMMEDIATE); },
          [&] { return d3->SetConeOutsideVolume(-100, DS3D_IMMEDIATE); },
          [&] { return d3->SetMaxDistance(100, DS3D_IMMEDIATE); },
          [&] { return d3->SetMinDistance(1, DS3D_IMMEDIATE); },
          [&] { return d3->SetMode(DS3DMODE_NORMAL, DS3D_IMMEDIATE); },
          [&] { return d3->SetPosition(1, 2, 3, DS3D_IMMEDIATE); },
          [&] { return d3->SetVelocity(1, 2, 3, DS3D_IMMEDIATE); }}},
    };
    for (const auto& group : groups) {
        // Only the growth is compared, so calls made before this group do not matter. A method
        // counted under the wrong counter, or counted twice, makes the difference miss the group's
        // size.
        const uint32_t before = stats().calls[group.counter];
        for (size_t i = 0; i < group.calls.size(); ++i)
            EXPECT_EQ(group.calls[i](), E_NOTIMPL) << "method " << i << " of counter " << group.counter;
        EXPECT_EQ(stats().calls[group.counter] - before, group.calls.size()) << group.counter;
    }
    // The device goes last, so no buffer outlives it.
    d3->Release();
    buffer->Release();
    ds->Release();
    EXPECT_EQ(stats().calls_on_dead, 0);
}

TEST_F(FakeDsoundDll, CountsReferencesAcrossBuffersDuplicatesAnd3D) {
    ASSERT_NO_FATAL_FAILURE(open_buffer());
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(buffer, &copy), DS_OK);
    IDirectSound3DBuffer* d3 = nullptr;
    ASSERT_EQ(buffer->QueryInterface(iid_3d, reinterpret_cast<void**>(&d3)), S_OK);

    FakeDsoundStats s = stats();
    EXPECT_EQ(s.live_devices, 1);
    EXPECT_EQ(s.live_buffers, 2);
    EXPECT_EQ(s.live_3d, 1);
    // One reference each for the original, its duplicate and the 3-D interface. The 3-D one
    // belongs to the original, so there are three references but only two live buffers.
    EXPECT_EQ(s.buffer_refs, 3);
    EXPECT_EQ(s.last_desc_size, 20u);
    EXPECT_EQ(s.last_desc_flags, 0x100F2u);

    buffer->Release();
    EXPECT_EQ(stats().live_buffers, 2);  // the 3-D interface keeps it alive
    copy->Release();
    d3->Release();
    ds->Release();
    s = stats();
    EXPECT_EQ(s.live_buffers, 0);
    EXPECT_EQ(s.live_devices, 0);
    EXPECT_EQ(s.bad_releases, 0);
    EXPECT_EQ(s.buffers_outliving_device, 0);
    // The reference behind d3 has already been given back, so this extra Release has nothing to
    // drop and moves bad_releases from 0 to 1.
    d3->Release();
    EXPECT_EQ(stats().bad_releases, 1);
}

TEST_F(FakeDsoundDll, ReportsBuffersOutlivingTheirDevice) {
    ASSERT_NO_FATAL_FAILURE(open_buffer());
    // Drops the device's only reference while the buffer is still live, the reverse of the order
    // the other tests use.
    ds->Release();
    EXPECT_EQ(stats().buffers_outliving_device, 1);
    buffer->Release();
}

// One buffer goes through scripted failures, loss and restoring, with the totals checked at the
// end. Each step relies on the state left by the one before.
TEST_F(FakeDsoundDll, ScriptsFailuresStatusAndLoss) {
    ASSERT_TRUE(fake_dsound_api().fail("DirectSoundCreate", 1));
    EXPECT_EQ(fake_dsound_api().create(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    // The failure above was armed for a single call and is now spent, so creating the device
    // succeeds this time.
    ASSERT_NO_FATAL_FAILURE(open_buffer());
    // Counted from here: the first Play works, the second fails, and the third works again because
    // the script fires once.
    ASSERT_TRUE(fake_dsound_api().fail("Play", 2));
    EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_GENERIC);
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    EXPECT_EQ(stats().last_play_flags, DWORD(DSBPLAY_LOOPING));
    buffer->Stop();

    // A lost buffer refuses Play and Lock until restored, and loses its bytes.
    void* p1 = nullptr;
    DWORD n1 = 0;
    // No lock split is set, so the whole range comes back as one region, n1 is 64 and the second
    // region's outputs can be null.
    ASSERT_EQ(buffer->Lock(0, 64, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    memset(p1, 0x11, n1);
    buffer->Unlock(p1, n1, nullptr, 0);
    fake_dsound_api().set_status(DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Lock(0, 64, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Restore(), DS_OK);
    FakeDsoundBufferInfo info;
    // Id 0 is this test's buffer: it is the first one made since the reset, and the failed
    // DirectSoundCreate made none.
    ASSERT_TRUE(fake_dsound_api().buffer_info_into(0, &info));
    EXPECT_EQ(info.status, 0u);
    // The memory held 0x11 before the loss, so 0xCD shows that Restore replaced the contents.
    EXPECT_EQ(info.memory[0], 0xCD);
    // Only the first and third Play count here; the scripted failure and the refusal of the lost
    // buffer do not.
    EXPECT_EQ(info.plays, 2u);

    // Unlike a positive count, -1 stays armed after it fires, so both calls below fail until the 0
    // disarms it.
    ASSERT_TRUE(fake_dsound_api().fail("GetStatus", -1));
    EXPECT_LT(buffer->GetStatus(&status), 0);
    EXPECT_LT(buffer->GetStatus(&status), 0);
    fake_dsound_api().fail("GetStatus", 0);
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);

    ASSERT_TRUE(fake_dsound_api().fail_hr("QueryInterface", 1, S_FALSE));
    IDirectSound3DBuffer* d3 = nullptr;
    EXPECT_EQ(buffer->QueryInterface(iid_3d, reinterpret_cast<void**>(&d3)), S_FALSE);
    ASSERT_NE(d3, nullptr);  // non-negative scripted results still do the work
    d3->Release();

    buffer->Release();
    ds->Release();
    FakeDsoundStats s = stats();
    // One from DirectSoundCreate, one from Play, two from GetStatus and one from the S_FALSE
    // result. The two DSERR_BUFFERLOST refusals come from the buffer's state and are not counted.
    EXPECT_EQ(s.failures_injected, 5);
    // Attempts count here whatever their result: three before the loss and one refused after it.
    EXPECT_EQ(s.calls[FAKE_DSB_PLAY], 4u);
    EXPECT_EQ(s.calls_on_dead, 0);
}

TEST_F(FakeDsoundDll, SplitsLocksAndChecksUnlocks) {
    ASSERT_NO_FATAL_FAILURE(open_buffer());
    fake_dsound_api().set_lock_split(10);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(0, 64, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 10u);
    // The second region takes what the split leaves: 64 - 10 = 54 bytes, starting right behind the
    // first.
    EXPECT_EQ(n2, 54u);
    EXPECT_EQ(static_cast<char*>(p2), static_cast<char*>(p1) + 10);
    // The pointers are swapped while the lengths stay in order. The refusal leaves the lock in
    // place, so the correct Unlock that follows still succeeds.
    EXPECT_EQ(buffer->Unlock(p2, n1, p1, n2), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    FakeDsoundStats s = stats();
    EXPECT_EQ(s.bytes_locked, 64u);
    // Still 64, so the refused Unlock added no bytes.
    EXPECT_EQ(s.bytes_unlocked, 64u);
    EXPECT_EQ(s.bad_unlocks, 1);

    // Descriptions DirectSound refuses.
    DSBUFFERDESC bad = desc;
    bad.lpwfxFormat = nullptr;
    IDirectSoundBuffer* none = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&bad, &none, nullptr), DSERR_INVALIDPARAM);
    // Copying the description again brings the format back, leaving the zero size as the only
    // thing wrong.
    bad = desc;
    bad.dwBufferBytes = 0;
    EXPECT_EQ(ds->CreateSoundBuffer(&bad, &none, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(none, nullptr);
    buffer->Release();
    ds->Release();
}

}  // namespace
