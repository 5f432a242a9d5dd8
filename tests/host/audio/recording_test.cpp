// The recording wrappers driven as a gauge drives DirectSound, on the
// scripted fake (linked in) and on Wine's own DirectSound (its dsound.dll,
// played into a file): every call reaches DirectSound as the gauge made it,
// the capture sees what was played, and what a careless gauge does is noted
// without reaching freed memory.
#include <windows.h>
#include <dsound.h>

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/recording_dsound.h"
#include "fake_dsound.h"
#include "fake_dsound_checks.h"

using namespace panelhost;

namespace {

// Drives the sound recording layer from both ends. A Backend names the DirectSound to put
// underneath, a Rig installs it behind the hook and opens a device, and the test body then uses
// plain DirectSound interfaces. Results are read back from the SoundCapture as buffer records,
// timed events, contents and notes; the scripted fake also gives its own call and object counts
// from below. A Rig must be destroyed before leftovers are counted, because its destructor drops
// the device reference.
constexpr GUID IID_3D = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Differs from IID_3D only in the last digit of the first field, 85 against 86, so a swapped pair
// would compile and ask for the wrong interface.
constexpr GUID IID_BUFFER = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr DWORD CLICK_FLAGS = 0x100F2;  // the gauges' sound layer's: static, 3-D, frequency, pan, volume
// Without the 3-D flag, for the stereo buffers below: a 3-D buffer has to be mono.
constexpr DWORD PLAIN_FLAGS = 0x000E0;  // frequency, pan, volume

WAVEFORMATEX pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    // One frame in bytes: 16-bit stereo gives 2 * 16 / 8 = 4, and so 44100 * 4 = 176400 bytes a
    // second; 8-bit mono gives 1 and the rate itself.
    const uint16_t align = uint16_t(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A DirectSound to put behind the wrappers.
struct Backend {
    const char* name;
    // A function that fetches the entry point, not the entry point itself, so that Wine's DLL is
    // loaded when a test runs and not while the parameters are being built.
    DirectSoundCreateFn (*create)();
    bool scripted;  // the fake, whose counts the test reads
    // Defaults to false, so only a backend that wants the host's device has to say so. It is
    // copied into the recorder before the device is opened.
    bool own = false;  // no device: the host's own takes its place
};

// The name binds at link time to the DirectSoundCreate built into the test, which is why Wine's
// has to be fetched from its DLL at run time.
DirectSoundCreateFn fake_create() { return &DirectSoundCreate; }

// A machine with no sound device, as Wine without one answers.
HRESULT WINAPI no_device(LPCGUID, LPDIRECTSOUND* out, LPUNKNOWN) {
    // The caller's pointer is cleared before the failure is returned, so nobody can mistake an old
    // value for a device.
    if (out) *out = nullptr;
    return E_INVALIDARG;
}
DirectSoundCreateFn no_device_create() { return &no_device; }

// Returns null when the DLL does not load or lacks the export; SetUp turns that into a failure
// before a Rig is built. The library is never unloaded, so the returned pointer stays good for the
// whole run.
DirectSoundCreateFn wine_create() {
    HMODULE dll = LoadLibraryA("dsound.dll");
    // Looked up by ordinal 1, the number under which dsound.dll exports DirectSoundCreate. The
    // step through void* keeps the compiler from complaining about a cast between unlike function
    // types.
    return dll ? reinterpret_cast<DirectSoundCreateFn>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(1))))
               : nullptr;
}

// Returns a copy, so a snapshot taken before some calls can be held against a later one.
FakeDsoundStats fake_stats() {
    FakeDsoundStats s;
    fake_dsound_stats(&s);
    return s;
}

// A capture with its history, its recorder, and a device opened through the
// hook as a gauge opens one.
struct Rig {
    SoundCapture capture;
    // Holds a reference to capture, so it has to be declared after it: members are destroyed in
    // reverse, and the recorder goes first.
    DirectSoundRecorder recorder{capture};
    // Stays null when opening fails. A test that releases the device itself must set it back to
    // null, or the destructor releases it again.
    IDirectSound* device = nullptr;

    // The order matters: the fake is reset before anything is counted, and the real entry point,
    // the own-device choice and the history are all set before the hook is called. Failures are
    // EXPECTs because a constructor cannot use gtest's ASSERTs, so each test checks device for
    // itself.
    explicit Rig(const Backend& backend) {
        if (backend.scripted) fake_dsound_reset();
        set_real_direct_sound_create(backend.create());
        recorder.own_device_when_none = backend.own;
        capture.keep_history();
        EXPECT_EQ(recording_direct_sound_create(nullptr, &device, nullptr), DS_OK)
            << "no sound device: run with ALSA pointed at a file (tools/with-alsa-file-sink.sh)";
        if (device) { EXPECT_EQ(device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_NORMAL), DS_OK); }
        // The baseline for quiet(): notes made while opening do not count against the test.
        opened_with = capture.notes().size();  // the host's own device says so
    }
    // Runs before the members are destroyed, so the device's last Release still finds the recorder
    // and the capture alive.
    ~Rig() {
        if (device) device->Release();
    }

    // Needs a device that opened, since it calls through the pointer unchecked. On failure it
    // records the error and returns what the call left in b, null at first; the caller owns the
    // one reference it gets.
    IDirectSoundBuffer* make(const WAVEFORMATEX& format, DWORD bytes, DWORD flags = CLICK_FLAGS) {
        // The size given is that of the older, shorter descriptor, which ends before the 3-D
        // algorithm GUID. The const_cast is there only because the descriptor's format pointer is
        // not const.
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC1), flags, bytes, 0, const_cast<WAVEFORMATEX*>(&format), {}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        return b;
    }

    // Writes `bytes` from the start, as the gauges' sound layer fills a buffer.
    void fill(IDirectSoundBuffer* b, const std::vector<uint8_t>& bytes) {
        void *first = nullptr, *second = nullptr;
        DWORD first_size = 0, second_size = 0;
        // DirectSound may hand out the range in two pieces when it wraps. Both sizes start at 0,
        // so a second piece that was not given is skipped below.
        ASSERT_EQ(b->Lock(0, DWORD(bytes.size()), &first, &first_size, &second, &second_size, 0), DS_OK);
        memcpy(first, bytes.data(), first_size);
        // The second region goes on where the first stopped: if the first took 100 of 438 bytes,
        // the remaining 338 come from offset 100.
        if (second_size) memcpy(second, bytes.data() + first_size, second_size);
        // The same pointers and sizes that Lock gave go back, since Unlock has to be told which
        // regions were written.
        ASSERT_EQ(b->Unlock(first, first_size, second, second_size), DS_OK);
    }

    // The bytes a buffer holds as the capture last saw them.
    std::vector<uint8_t> captured(uint32_t buffer) const {
        std::vector<uint8_t> bytes;
        for (const SoundEvent& e : capture.events())
            if (e.buffer == buffer && e.call == SoundCall::Contents) bytes = capture.contents(e.value).bytes;
        return bytes;
    }

    // Matches any part of a note, so the expected words need not be the whole line.
    bool noted(const std::string& words) const {
        for (const std::string& n : capture.notes())
            if (n.find(words) != std::string::npos) return true;
        return false;
    }
    std::string notes() const {
        std::string all;
        for (const std::string& n : capture.notes()) all += "\n  " + n;
        return all;
    }
    // Nothing noted since the device was opened.
    bool quiet() const { return capture.notes().size() == opened_with; }
    size_t opened_with = 0;
};

class Recording : public testing::TestWithParam<Backend> {
protected:
    // A fatal failure here skips the test body, so no Rig is built around a null entry point.
    void SetUp() override { ASSERT_NE(GetParam().create(), nullptr) << "no DirectSoundCreate to call"; }
    // Runs after the body has ended and its Rig is gone, so whatever the fake still holds was
    // leaked by the test or by the wrappers.
    void TearDown() override {
        if (GetParam().scripted) expect_nothing_kept(fake_stats());
    }
};

// Starts 3, 10, 17 and wraps at 256: index 36 gives 255, index 37 gives 6. As 7 is odd, no value
// repeats within 256 bytes, so shifted or swapped regions show. Byte 100, for one, is 191 where
// byte 0 is 3.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
    return v;
}

// The gauge's calls as it made them, in its order, each answered by
// DirectSound itself; the capture sees the buffer, its bytes and each call
// that shapes its sound, on the clock, and nothing DirectSound refused.
TEST_P(Recording, PassesEveryCallOnAndRecordsWhatDirectSoundAccepted) {
    // The other two backends have no counts to compare and no way to make a Play fail on demand.
    if (!GetParam().scripted) GTEST_SKIP() << "the fake's counts";
    Rig rig(GetParam());
    ASSERT_NE(rig.device, nullptr);
    fake_dsound_set_lock_split(100);  // two regions: both reach the capture
    // Taken after the Rig has opened its device, so creation and SetCooperativeLevel stay out of
    // the difference checked below.
    const FakeDsoundStats before = fake_stats();

    IDirectSoundBuffer* b = rig.make(pcm(22050, 8, 1), 438);
    ASSERT_NE(b, nullptr);
    const std::vector<uint8_t> samples = ramp(438);
    rig.fill(b, samples);
    IDirectSound3DBuffer* control = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_3D, reinterpret_cast<void**>(&control)), DS_OK);
    // Two updates of 55.5 ms put the clock at 111 ms in update 2, where the calls up to the first
    // Play are expected.
    rig.capture.advance_update(55.5);
    rig.capture.advance_update(55.5);
    // Starts at a value DirectSound would not give here, so that the 0 below proves the wrapper
    // passed the answer back.
    DWORD status = 7;
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(b->SetVolume(-600), DS_OK);
    EXPECT_EQ(b->SetPan(2500), DS_OK);
    EXPECT_EQ(b->SetFrequency(44100), DS_OK);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    fake_dsound_set_status(DSBSTATUS_PLAYING);
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, uint32_t(DSBSTATUS_PLAYING));
    // Moves the clock to 121 ms without starting another update, so the later events keep update
    // 2.
    rig.capture.advance(10);
    // The next Play, and only that one, is made to fail. The fake therefore counts two Plays while
    // the capture's record has one.
    ASSERT_TRUE(fake_dsound_fail("Play", 1));
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_GENERIC);  // DirectSound's own answer, not recorded
    EXPECT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(b->SetCurrentPosition(40), DS_OK);
    // One reference is left, the buffer's own; its Release on the next line brings the count to 0.
    EXPECT_EQ(control->Release(), 1u);
    EXPECT_EQ(b->Release(), 0u);

    EXPECT_EQ(calls_between(before, fake_stats()), (DsCalls{{"CreateSoundBuffer", 1},
                                                             {"Lock", 1},
                                                             {"Unlock", 1},
                                                             {"QueryInterface", 1},
                                                             {"GetStatus", 2},
                                                             {"SetVolume", 1},
                                                             {"SetPan", 1},
                                                             {"SetFrequency", 1},
                                                             {"Play", 2},
                                                             {"Stop", 1},
                                                             {"SetCurrentPosition", 1},
                                                             {"IDirectSound3DBuffer::Release", 1},
                                                             {"IDirectSoundBuffer::Release", 1}}));

    // The record outlives its buffer: it is still listed after the last Release, only marked as
    // released.
    ASSERT_EQ(rig.capture.buffers().size(), 1u);
    const SoundBufferRecord& r = rig.capture.buffers().begin()->second;
    EXPECT_EQ(r.format.text(), "PCM 22050 Hz 8-bit mono");
    EXPECT_EQ(r.bytes, 438u);
    EXPECT_EQ(r.caps, CLICK_FLAGS);
    EXPECT_EQ(r.plays, 1u);
    EXPECT_EQ(r.status_queries, 2u);
    EXPECT_EQ(r.last_status, uint32_t(DSBSTATUS_PLAYING));
    EXPECT_TRUE(r.released);
    EXPECT_EQ(rig.captured(r.id), samples);

    struct Seen {
        SoundCall call;
        uint32_t value;
        uint32_t update;
        double ms;
        // Compares the times exactly. That works because 55.5 and 10 have exact binary forms, so
        // 111 and 121 come out without rounding.
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // Contents events are left out because their value is a key into the stored bytes, and those
    // were already compared through captured().
    for (const SoundEvent& e : rig.capture.events())
        if (e.call != SoundCall::Contents) seen.push_back({e.call, e.value, e.update, e.ms});
    EXPECT_EQ(seen, (std::vector<Seen>{{SoundCall::Volume, uint32_t(-600), 2, 111},
                                       {SoundCall::Pan, 2500, 2, 111},
                                       {SoundCall::Frequency, 44100, 2, 111},
                                       {SoundCall::Play, DSBPLAY_LOOPING, 2, 111},
                                       {SoundCall::Stop, 0, 2, 121},
                                       {SoundCall::Position, 40, 2, 121},
                                       {SoundCall::Released, 0, 2, 121}}));
    EXPECT_TRUE(rig.quiet()) << rig.notes();
    // Released by hand to see the count reach 0, then cleared so that the Rig's destructor leaves
    // it alone.
    EXPECT_EQ(rig.device->Release(), 0u);
    rig.device = nullptr;
    expect_all_released(fake_stats());
}

// A duplicate shares its original's memory, and the buffer a 3-D interface
// hands back is the gauge's wrapper again, even after the gauge let go of it.
TEST_P(Recording, DuplicatesAndThreeDInterfacesStayRecorded) {
    Rig rig(GetParam());
    ASSERT_NE(rig.device, nullptr);
    IDirectSoundBuffer* b = rig.make(pcm(22050, 8, 1), 438);
    ASSERT_NE(b, nullptr);
    rig.fill(b, ramp(438));
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(rig.device->DuplicateSoundBuffer(b, &copy), DS_OK);
    ASSERT_NE(copy, nullptr);
    // Played through the duplicate only, so the play must be counted on record 2 and not on its
    // original.
    EXPECT_EQ(copy->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(rig.capture.buffers().size(), 2u);
    const SoundBufferRecord& original = rig.capture.buffers().at(1);
    const SoundBufferRecord& duplicate = rig.capture.buffers().at(2);
    EXPECT_EQ(duplicate.duplicate_of, 1u);
    EXPECT_EQ(duplicate.memory, original.memory);
    EXPECT_EQ(duplicate.plays, 1u);
    EXPECT_EQ(copy->Stop(), DS_OK);
    EXPECT_EQ(copy->Release(), 0u);

    IDirectSound3DBuffer* control = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_3D, reinterpret_cast<void**>(&control)), DS_OK);
    // From here b is the gauge's released pointer; it is used only for comparison until the 3-D
    // interface hands the buffer out again.
    b->Release();  // the 3-D interface keeps the real buffer
    IDirectSoundBuffer* again = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_BUFFER, reinterpret_cast<void**>(&again)), DS_OK);
    // The same address means that the wrapper was found again: a bare DirectSound pointer here
    // would let the gauge's calls go by unrecorded.
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->Play(0, 0, 0), DS_OK);
    // Buffer 1 had not been played before, so this one play shows that the returned pointer still
    // writes to the old record.
    EXPECT_EQ(rig.capture.buffers().at(1).plays, 1u);
    EXPECT_EQ(again->Stop(), DS_OK);
    again->Release();
    EXPECT_EQ(control->Release(), 0u);
    EXPECT_TRUE(rig.quiet()) << rig.notes();
}

// What a careless gauge does, each case alone: the host says what it saw, no
// call reaches an object DirectSound has freed, and nothing faults.
struct Misuse {
    const char* name;
    std::function<void(Rig& rig)> act;
    const char* noted;
};

const WAVEFORMATEX CLICK_FORMAT = pcm(22050, 8, 1);

TEST_P(Recording, MisuseIsNotedAndNeverReachesFreedMemory) {
    const Misuse cases[] = {
        {"a play after the last release",
         [](Rig& rig) {
             IDirectSoundBuffer* b = rig.make(CLICK_FORMAT, 438);
             EXPECT_EQ(b->Release(), 0u);
             EXPECT_EQ(b->Play(0, 0, 0), DSERR_INVALIDCALL);
             // A null pointer does no harm here, as the call is answered before anything is
             // written through it.
             EXPECT_EQ(b->GetStatus(nullptr), DSERR_INVALIDCALL);
         },
         "Play on buffer 1 after its last Release"},
        {"a release too many",
         [](Rig& rig) {
             IDirectSoundBuffer* b = rig.make(CLICK_FORMAT, 438);
             EXPECT_EQ(b->Release(), 0u);
             EXPECT_EQ(b->Release(), 0u);
         },
         "Release on buffer 1 after its last Release"},
        {"the device used after its release",
         [](Rig& rig) {
             EXPECT_EQ(rig.device->Release(), 0u);
             const WAVEFORMATEX f = CLICK_FORMAT;
             DSBUFFERDESC desc = {sizeof(DSBUFFERDESC1), CLICK_FLAGS, 438, 0, const_cast<WAVEFORMATEX*>(&f), {}};
             IDirectSoundBuffer* b = nullptr;
             EXPECT_EQ(rig.device->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDCALL);
             // The one reference is already gone, so the Rig's destructor must not release it a
             // second time.
             rig.device = nullptr;
         },
         "IDirectSound::CreateSoundBuffer on the sound device after its last Release"},
        {"a lock never unlocked",
         [](Rig& rig) {
             IDirectSoundBuffer* b = rig.make(CLICK_FORMAT, 438);
             void* first = nullptr;
             DWORD size = 0;
             EXPECT_EQ(b->Lock(0, 438, &first, &size, nullptr, nullptr, 0), DS_OK);
             EXPECT_EQ(b->Release(), 0u);
         },
         "buffer 1 was locked and never unlocked before its last Release"},
        {"a play while locked",
         [](Rig& rig) {
             IDirectSoundBuffer* b = rig.make(CLICK_FORMAT, 438);
             void* first = nullptr;
             DWORD size = 0;
             ASSERT_EQ(b->Lock(0, 438, &first, &size, nullptr, nullptr, 0), DS_OK);
             // Sized by what Lock returned and not by 438, so the copy stays inside the first
             // region if the lock is split.
             const std::vector<uint8_t> bytes = ramp(size);
             memcpy(first, bytes.data(), size);
             EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
             // The mix gets the bytes the buffer held when it played.
             EXPECT_EQ(rig.captured(1), bytes);
             EXPECT_EQ(b->Stop(), DS_OK);
             EXPECT_EQ(b->Unlock(first, size, nullptr, 0), DS_OK);
             EXPECT_EQ(b->Release(), 0u);
         },
         "buffer 1 played while locked"},
        {"an unlock of what is not locked",
         [](Rig& rig) {
             IDirectSoundBuffer* b = rig.make(CLICK_FORMAT, 438);
             void* first = nullptr;
             DWORD size = 0;
             ASSERT_EQ(b->Lock(0, 438, &first, &size, nullptr, nullptr, 0), DS_OK);
             // Ends the lock properly. The same call again is the misuse; its answer is ignored,
             // and only the note is checked.
             ASSERT_EQ(b->Unlock(first, size, nullptr, 0), DS_OK);
             (void)b->Unlock(first, size, nullptr, 0);
             EXPECT_EQ(b->Release(), 0u);
         },
         "Unlock on buffer 1, which was not locked"},
        {"a format the sound layer refuses",
         [](Rig& rig) {
             // One frame is 2 * 32 / 8 = 8 bytes, so the format agrees with itself and only its
             // tag and width are out of the ordinary.
             const WAVEFORMATEX f = {3 /* IEEE float */, 2, 48000, 48000 * 8, 8, 32, 0};
             DSBUFFERDESC desc = {sizeof(DSBUFFERDESC1), PLAIN_FLAGS, 4800, 0, const_cast<WAVEFORMATEX*>(&f), {}};
             IDirectSoundBuffer* b = nullptr;
             (void)rig.device->CreateSoundBuffer(&desc, &b, nullptr);
             // A backend may take the format or refuse it; the note is due either way, and a
             // buffer that was made must still be given back.
             if (b) { EXPECT_EQ(b->Release(), 0u); }
         },
         "CreateSoundBuffer with format tag 3 (not PCM), 48000 Hz 32-bit stereo, a format the gauges' sound "
         "layer refuses"},
        {"a sound beyond the capture's room",
         [](Rig& rig) {
             // 24 MiB: 2 min 22 s of CD sound.
             IDirectSoundBuffer* b = rig.make(pcm(44100, 16, 2), 24u << 20, PLAIN_FLAGS);
             ASSERT_NE(b, nullptr);
             rig.fill(b, std::vector<uint8_t>(24u << 20, 0x11));
             // Of the 25165824 bytes written, the first 16777216 are kept and 8388608 are dropped
             // from the capture, while the buffer itself takes them all.
             EXPECT_EQ(rig.captured(1).size(), MAX_SOUND_BYTES);
             EXPECT_EQ(b->Release(), 0u);
         },
         "buffer 1 holds 25165824 bytes; the capture keeps its first 16777216"},
    };
    for (const Misuse& m : cases) {
        SCOPED_TRACE(m.name);
        {
            // Built anew for each case in a scope of its own: buffer numbers start again at 1, the
            // fake's counts start again, and the device is released before those counts are read
            // below.
            Rig rig(GetParam());
            ASSERT_NE(rig.device, nullptr);
            m.act(rig);
            EXPECT_TRUE(rig.noted(m.noted)) << "expected a line saying \"" << m.noted << "\"; the capture said:"
                                            << rig.notes();
            // Leaves 1 MiB above the largest sound kept for all the rest, so a second full copy of
            // the 16 MiB would fail here.
            EXPECT_LT(rig.capture.memory_bytes(), MAX_SOUND_BYTES + (1u << 20));
        }
        // Seen from below: no call may have reached a dead object, and nothing may still be alive
        // once the Rig is gone.
        if (GetParam().scripted) {
            const FakeDsoundStats s = fake_stats();
            EXPECT_EQ(s.calls_on_dead, 0);
            EXPECT_EQ(s.bad_releases, 0);
            EXPECT_EQ(s.live_buffers, 0);
            EXPECT_EQ(s.live_devices, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fake, Recording, testing::Values(Backend{"fake", fake_create, true}));
INSTANTIATE_TEST_SUITE_P(Wine, Recording, testing::Values(Backend{"wine", wine_create, false}));
// Creation fails on purpose here, and the last flag lets the recorder put the host's device in its
// place.
INSTANTIATE_TEST_SUITE_P(Own, Recording, testing::Values(Backend{"own", no_device_create, false, true}));

// The host's own device where the machine has none: the gauge's calls meet
// DirectSound's rules, and its sounds play on the run's clock.
TEST(OwnDevice, PlaysOnTheRunsClockAndKeepsDirectSoundsRules) {
    Rig rig(Backend{"own", no_device_create, false, true});
    ASSERT_NE(rig.device, nullptr);
    EXPECT_TRUE(rig.quiet()) << "no line about the machine's lack: " << rig.notes();
    IDirectSoundBuffer* b = rig.make(pcm(22050, 8, 1), 2205);  // 100 ms
    ASSERT_NE(b, nullptr);
    rig.fill(b, ramp(2205));
    DWORD status = 9;
    // No real time has to pass: the sound moves on only as the capture's clock is advanced.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING));
    rig.capture.advance_update(55.5);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING));
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // 22050 bytes a second for 0.0555 s is 1223.775, cut down to whole bytes.
    EXPECT_EQ(play, 1223u);  // 55.5 ms in
    // Takes the clock to 111 ms, past the end of the 100 ms sound.
    rig.capture.advance_update(55.5);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u) << "ended 100 ms after it began";
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u) << "back at its start";
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Ten whole passes of 100 ms, after which a looping sound must still report that it plays.
    rig.capture.advance(1000);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    EXPECT_EQ(b->Stop(), DS_OK);

    // A lock past the end wraps to the start; only its own regions unlock it.
    void *first = nullptr, *second = nullptr;
    DWORD first_size = 0, second_size = 0;
    // From 2000 to the end at 2205 is 205 bytes, and the other 200 of the 405 lie at the start.
    ASSERT_EQ(b->Lock(2000, 405, &first, &first_size, &second, &second_size, 0), DS_OK);
    EXPECT_EQ(first_size, 205u);
    EXPECT_EQ(second_size, 200u);
    // Both regions point into one block of memory, the second at its beginning.
    EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(second), 2000);
    void* again = nullptr;
    DWORD again_size = 0;
    EXPECT_EQ(b->Lock(0, 10, &again, &again_size, nullptr, nullptr, 0), DSERR_INVALIDPARAM) << "one lock at a time";
    // One byte off the locked address is refused and leaves the lock in place, so the correct
    // Unlock that follows still succeeds.
    EXPECT_EQ(b->Unlock(static_cast<uint8_t*>(first) + 1, 10, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(first, first_size, second, second_size), DS_OK);
    // The three values lie just outside DirectSound's ranges: volume ends at 0, pan at -10000, and
    // frequency begins at 100 Hz.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(11025), DS_OK);
    EXPECT_EQ(b->Release(), 0u);

    const WAVEFORMATEX stereo = pcm(22050, 8, 2);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC1), CLICK_FLAGS, 2205, 0, const_cast<WAVEFORMATEX*>(&stereo), {}};
    IDirectSoundBuffer* refused = nullptr;
    EXPECT_EQ(rig.device->CreateSoundBuffer(&desc, &refused, nullptr), DSERR_INVALIDPARAM) << "a 3-D buffer is mono";
    // The refusal leaves the pointer null, so there is nothing to release.
    EXPECT_EQ(refused, nullptr);
}

}  // namespace
