/*
 * Puts recording wrappers between the gauges and DirectSound. recording_direct_sound_create wraps
 * the device it obtains, the device's wrapper wraps the buffers it creates or duplicates, and a
 * buffer's wrapper wraps its 3-D control. A call goes to the real object first, and the calls that
 * shape the sound are then reported to the capture under the buffer's id. The recorder owns the
 * wrappers and keeps them after their last Release, so that a late call meets a dead wrapper that
 * refuses it. Pointers a gauge passes back in are looked up in the recorder's maps and turned into
 * real ones before DirectSound sees them.
 */
#include "audio/recording_dsound.h"

#include <string.h>

#include <vector>

#include "audio/own_dsound.h"
#include "base/words.h"

namespace panelhost {

namespace {

// The recorder that new devices go to, null when there is none. Recorders nest: each remembers the
// one before it and puts it back when destroyed, so they must go in the reverse order of their
// making.
DirectSoundRecorder* active_recorder = nullptr;
// Null until set_real_direct_sound_create is called; until then every creation is answered with
// DSERR_NODRIVER.
DirectSoundCreateFn real_create = nullptr;

// Spelled out here so that no GUID library is linked.
constexpr GUID IID_3D_BUFFER = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Copies memory a gauge pointed at without faulting on it: false when any
// of it cannot be read.
bool read_gauge_memory(void* to, const void* from, size_t size) {
    SIZE_T got = 0;
    // ReadProcessMemory on the own process reports an unreadable page as a failure where a plain
    // memcpy would raise an access violation. A read that stops part way counts as failed too.
    return from && ReadProcessMemory(GetCurrentProcess(), from, to, size, &got) && got == size;
}

// The WAVEFORMATEX a description points at, as far as it can be read.
SoundFormat read_format(const WAVEFORMATEX* at) {
    // The 16 bytes up to the bits per sample: all a PCM format has.
    uint8_t f[16];
    SoundFormat format;
    // The size field that ends a WAVEFORMATEX is not read, as a gauge may pass a plain PCM format
    // without it. An unreadable format comes back without given being set here.
    if (!read_gauge_memory(f, at, sizeof f)) return format;
    format.given = true;
    format.tag = uint16_t(u16(f));
    format.channels = uint16_t(u16(f + 2));
    format.rate = u32(f + 4);
    format.bytes_per_second = u32(f + 8);
    format.block_align = uint16_t(u16(f + 12));
    format.bits = uint16_t(u16(f + 14));
    return format;
}

std::string guid_text(REFIID id) {
    // The text takes 38 characters, braces and dashes included, and 39 with its terminator.
    char text[40];
    snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3,
             id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

// The tail of the sentence each wrapper's refused() writes; callers put the method and a space
// before it.
constexpr const char* AFTER_RELEASE = "after its last Release; the host did not pass it on (DirectSound would "
                                      "have used freed memory)";

}  // namespace

// --- the three wrappers -------------------------------------------------------

// What every wrapper shares: its real interface and the references the gauge
// holds through it, AddRef and Release passed on. Once those reach 0 it is
// dead: the real interface is gone, and every further call is refused with
// DSERR_INVALIDCALL (AddRef and Release with 0) and noted. (Single
// inheritance and its own virtual functions after the interface's keep the
// interface's table of methods first, as COM wants it.)
template <class Interface>
class Wrapper : public Interface {
public:
    explicit Wrapper(DirectSoundRecorder& recorder) : recorder_(recorder) {}

    // Still gives the old address after the last Release. It may then serve only as a key to look
    // up, as wrap_buffer does, and must not be called through.
    Interface* real() const { return real_; }
    // Also true of a wrapper just constructed, until reuse() gives it a real interface.
    bool dead() const { return refs_ == 0; }
    ULONG refs() const { return refs_; }
    // Tells which module was the recorder's owner when the interface was wrapped; it is only
    // compared, never followed.
    const void* owner() const { return owner_; }
    // Handed out again by a real interface that kept the real object alive.
    void revive() { ++refs_; }

    ULONG STDMETHODCALLTYPE AddRef() override {
        // The comma drops the HRESULT of refused(), because AddRef and Release answer with a
        // count.
        if (dead()) return refused("AddRef"), 0;
        ++refs_;
        // The gauge gets the real object's own count, which can differ from refs_: refs_ knows
        // only the references taken through this wrapper.
        return real_->AddRef();
    }
    ULONG STDMETHODCALLTYPE Release() override {
        if (dead()) return refused("Release"), 0;
        // The order matters: last_release() runs while the count is still 1 and the real object
        // still exists, then the count drops, and only then does the real Release run, which may
        // destroy the object.
        if (refs_ == 1) last_release();
        --refs_;
        return real_->Release();
    }

protected:
    // Takes over the one reference the real call handed out, so there is no AddRef here and refs_
    // starts at 1.
    void wrap(Interface* real, const void* owner) {
        real_ = real;
        owner_ = owner;
        refs_ = 1;
    }
    // What a QueryInterface of the real interface handed out, as the gauge
    // gets it: this wrapper for the real interface itself (which the real
    // call referenced once more), a note for what the host does not record.
    void* answer(void* got, REFIID id, const char* interface_name) {
        // A live wrapper's real_ is not null, so a failed query, with got null, passes both tests
        // and is handed back as null.
        if (got == real_) {
            ++refs_;
            // Cast to the interface before it becomes a void pointer, because the gauge will use
            // that address as the interface itself.
            return static_cast<Interface*>(this);
        }
        if (got)
            recorder_.capture().note(std::string(interface_name) + "::QueryInterface " + guid_text(id) +
                                     " handed the gauge an interface the host does not record");
        return got;
    }
    // Notes a call made on a dead wrapper and gives the error to return; it must not touch real_.
    virtual HRESULT refused(const char* method) = 0;
    // Called once per life of the wrapper, just before its count reaches 0; each wrapper hands
    // itself to the recorder's retire() here.
    virtual void last_release() = 0;

    DirectSoundRecorder& recorder_;
    Interface* real_ = nullptr;
    const void* owner_ = nullptr;
    ULONG refs_ = 0;
};

// A method passed on as the gauge called it, unless the wrapper is dead.
#define PASSED_ON(method, ...) (this->dead() ? this->refused(#method) : this->real_->method(__VA_ARGS__))

// The device as a gauge sees it. Only the calls that hand out or take interfaces need work of
// their own; the rest go straight to the real device.
class RecordingDevice final : public Wrapper<IDirectSound> {
public:
    using Wrapper::Wrapper;
    // Starts a life of the wrapper, for one just made as well as for one taken back from the
    // released queue.
    void reuse(IDirectSound* real, const void* owner) { wrap(real, owner); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (dead()) return refused("QueryInterface");
        void* got = nullptr;
        // A null out is passed on as null, so that the real interface answers that mistake itself.
        // Otherwise the result lands in a local first, and the gauge's variable receives only what
        // answer() chose.
        const HRESULT hr = real_->QueryInterface(id, out ? &got : nullptr);
        got = answer(got, id, "IDirectSound");
        if (out) *out = got;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out,
                                                IUnknown* outer) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) override { return PASSED_ON(GetCaps, caps); }
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER out) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override {
        return PASSED_ON(SetCooperativeLevel, window, level);
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return PASSED_ON(Compact); }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD config) override { return PASSED_ON(GetSpeakerConfig, config); }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) override { return PASSED_ON(SetSpeakerConfig, config); }
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) override { return PASSED_ON(Initialize, device); }

private:
    HRESULT refused(const char* method) override {
        recorder_.capture().note(std::string("IDirectSound::") + method + " on the sound device " + AFTER_RELEASE);
        return DSERR_INVALIDCALL;
    }
    void last_release() override { recorder_.retire(this); }
};

// A buffer as a gauge sees it. It follows the lock the gauge holds, copies the written bytes to
// the capture at Unlock, and records the accepted calls that change how the buffer sounds.
class RecordingBuffer final : public Wrapper<IDirectSoundBuffer> {
public:
    using Wrapper::Wrapper;
    // The lock and base_ describe the memory of the wrapper's earlier buffer; if they stayed,
    // offsets for the new one would be measured from a foreign address.
    void reuse(IDirectSoundBuffer* real, uint32_t id, const void* owner) {
        wrap(real, owner);
        id_ = id;
        lock = {};
        base_ = nullptr;
    }
    uint32_t id() const { return id_; }

    // A lock still held: its regions and where they start in the buffer.
    struct HeldLock {
        // While this is false the other members mean nothing. The regions belong to DirectSound
        // and may be read only until the real Unlock.
        bool held = false;
        uint8_t* first = nullptr;
        DWORD first_size = 0;
        uint8_t* second = nullptr;
        DWORD second_size = 0;
        // In bytes from the start of the buffer. For a lock that wraps round the end,
        // second_offset is 0.
        uint32_t offset = 0, second_offset = 0;
    } lock;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) override { return PASSED_ON(GetCaps, caps); }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) override {
        return PASSED_ON(GetCurrentPosition, play, write);
    }
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD room, LPDWORD written) override {
        return PASSED_ON(GetFormat, format, room, written);
    }
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override { return PASSED_ON(GetVolume, volume); }
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) override { return PASSED_ON(GetPan, pan); }
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override { return PASSED_ON(GetFrequency, frequency); }
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override {
        if (dead()) return refused("GetStatus");
        // The capture is told 0 when the call failed or the gauge passed null, since there is no
        // answer to read then.
        const HRESULT hr = real_->GetStatus(status);
        // The real call wrote the answer where the gauge asked.
        capture().status_queried(id_, SUCCEEDED(hr) && status ? uint32_t(*status) : 0);
        return trace("GetStatus", hr);
    }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND device, LPCDSBUFFERDESC desc) override {
        // The gauge knows the device by its wrapper, so the real one must be put in its place; a
        // device that is not wrapped goes on as it came.
        RecordingDevice* ours = recorder_.device_of(device);
        return PASSED_ON(Initialize, ours ? ours->real() : device, desc);
    }
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD first_size, LPVOID* second,
                                   LPDWORD second_size, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) override {
        if (dead()) return refused("Play");
        // Still locked: DirectSound plays what the memory holds now.
        if (lock.held) {
            capture().note(id_, "locked", label() + " played while locked; the mix plays the bytes as they were then");
            // Both regions are recorded in full and ahead of the Play, so the bytes are there when
            // the capture learns of it. The lock stays held, and a later Unlock records what was
            // written again.
            capture().write(id_, {lock.offset, lock.first, lock.first_size},
                            {lock.second_offset, lock.second, lock.second_size});
        }
        // The real Play runs first, as an argument of recorded(). The flags go along as the value
        // because they say whether the buffer loops.
        return recorded("Play", real_->Play(reserved, priority, flags), SoundCall::Play, flags);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override {
        if (dead()) return refused("SetCurrentPosition");
        return recorded("SetCurrentPosition", real_->SetCurrentPosition(position), SoundCall::Position, position);
    }
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) override { return PASSED_ON(SetFormat, format); }
    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override {
        if (dead()) return refused("SetVolume");
        // The cast keeps the bits of a negative volume: -600 becomes 4294966696, which cast back
        // to a signed 32-bit number is -600 again. SetPan does the same.
        return recorded("SetVolume", real_->SetVolume(volume), SoundCall::Volume, uint32_t(volume));
    }
    HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override {
        if (dead()) return refused("SetPan");
        return recorded("SetPan", real_->SetPan(pan), SoundCall::Pan, uint32_t(pan));
    }
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override {
        if (dead()) return refused("SetFrequency");
        return recorded("SetFrequency", real_->SetFrequency(frequency), SoundCall::Frequency, frequency);
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        if (dead()) return refused("Stop");
        return recorded("Stop", real_->Stop(), SoundCall::Stop);
    }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID first, DWORD first_size, LPVOID second, DWORD second_size) override;
    HRESULT STDMETHODCALLTYPE Restore() override {
        if (dead()) return refused("Restore");
        return recorded("Restore", real_->Restore(), SoundCall::Restore);
    }

private:
    SoundCapture& capture() { return recorder_.capture(); }
    // Falls back to the bare id when the capture has no record of the buffer.
    std::string label() const {
        const SoundBufferRecord* b = recorder_.capture().buffer(id_);
        return b ? b->label() : "buffer " + std::to_string(id_);
    }
    // Hands hr back so that a method can trace and return in one statement.
    HRESULT trace(const char* what, HRESULT hr) {
        recorder_.trace_call(id_, what, hr);
        return hr;
    }
    // A call that shapes the sound, recorded when DirectSound accepted it.
    HRESULT recorded(const char* what, HRESULT hr, SoundCall call, uint32_t value = 0) {
        // The trace below gets refused calls too, but the capture must not: a call DirectSound
        // turned down changed nothing in the sound.
        if (SUCCEEDED(hr)) capture().record(id_, call, value);
        return trace(what, hr);
    }
    HRESULT refused(const char* method) override {
        capture().note(id_, method, std::string(method) + " on " + label() + " " + AFTER_RELEASE);
        return DSERR_INVALIDCALL;
    }
    void last_release() override {
        if (lock.held)
            capture().note(id_, "locked", label() + " was locked and never unlocked before its last Release");
        trace("Release", 0);
        // Recorded before the wrapper is retired, while id_ still names this buffer; a later
        // reuse() gives the wrapper another id and clears a lock left held.
        capture().record(id_, SoundCall::Released);
        recorder_.retire(this);
    }

    // The capture's number for the buffer. Buffers for which the capture gave 0 are not wrapped,
    // so a live wrapper's id is not 0.
    uint32_t id_ = 0;
    uint8_t* base_ = nullptr;  // the memory's start, once a lock has shown it
};

// The 3-D control of a buffer. Its settings are passed on and not recorded; the wrapper is there
// so that asking it for the buffer leads back to the buffer's wrapper, and so that calls after its
// last Release are refused.
class Recording3DBuffer final : public Wrapper<IDirectSound3DBuffer> {
public:
    using Wrapper::Wrapper;
    void reuse(IDirectSound3DBuffer* real, uint32_t buffer, const void* owner) {
        wrap(real, owner);
        buffer_ = buffer;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (dead()) return refused("QueryInterface");
        void* got = nullptr;
        const HRESULT hr = real_->QueryInterface(id, out ? &got : nullptr);
        // Say a gauge takes the 3-D control and releases the buffer: the buffer's wrapper falls to
        // 0 references, while the control keeps the real object alive. When the gauge asks the
        // control for the buffer, the map finds that same wrapper and its count goes back to 1.
        // The real query has already added the real reference, so only the wrapper's count is
        // raised.
        if (RecordingBuffer* b = got && got != real_ ? recorder_.buffer_wrapping(got) : nullptr) {
            // The buffer itself: its wrapper, brought back if the gauge had
            // let go of it while this interface kept it alive.
            b->revive();
            got = static_cast<IDirectSoundBuffer*>(b);
        } else {
            got = answer(got, id, "IDirectSound3DBuffer");
        }
        if (out) *out = got;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER p) override { return PASSED_ON(GetAllParameters, p); }
    HRESULT STDMETHODCALLTYPE GetConeAngles(LPDWORD inside, LPDWORD outside) override {
        return PASSED_ON(GetConeAngles, inside, outside);
    }
    HRESULT STDMETHODCALLTYPE GetConeOrientation(LPD3DVECTOR v) override { return PASSED_ON(GetConeOrientation, v); }
    HRESULT STDMETHODCALLTYPE GetConeOutsideVolume(LPLONG v) override { return PASSED_ON(GetConeOutsideVolume, v); }
    HRESULT STDMETHODCALLTYPE GetMaxDistance(LPD3DVALUE d) override { return PASSED_ON(GetMaxDistance, d); }
    HRESULT STDMETHODCALLTYPE GetMinDistance(LPD3DVALUE d) override { return PASSED_ON(GetMinDistance, d); }
    HRESULT STDMETHODCALLTYPE GetMode(LPDWORD mode) override { return PASSED_ON(GetMode, mode); }
    HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR v) override { return PASSED_ON(GetPosition, v); }
    HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR v) override { return PASSED_ON(GetVelocity, v); }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER p, DWORD apply) override {
        return PASSED_ON(SetAllParameters, p, apply);
    }
    HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override {
        return PASSED_ON(SetConeAngles, inside, outside, apply);
    }
    HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
        return PASSED_ON(SetConeOrientation, x, y, z, apply);
    }
    HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG v, DWORD apply) override {
        return PASSED_ON(SetConeOutsideVolume, v, apply);
    }
    HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE d, DWORD apply) override {
        return PASSED_ON(SetMaxDistance, d, apply);
    }
    HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE d, DWORD apply) override {
        return PASSED_ON(SetMinDistance, d, apply);
    }
    HRESULT STDMETHODCALLTYPE SetMode(DWORD mode, DWORD apply) override { return PASSED_ON(SetMode, mode, apply); }
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
        return PASSED_ON(SetPosition, x, y, z, apply);
    }
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
        return PASSED_ON(SetVelocity, x, y, z, apply);
    }

private:
    HRESULT refused(const char* method) override {
        recorder_.capture().note(buffer_, method,
                                 std::string("IDirectSound3DBuffer::") + method + " on the 3-D control of buffer " +
                                     std::to_string(buffer_) + " " + AFTER_RELEASE);
        return DSERR_INVALIDCALL;
    }
    void last_release() override { recorder_.retire(this); }

    uint32_t buffer_ = 0;  // the id of the buffer it controls
};

#undef PASSED_ON

// --- the methods that record more than a call -------------------------------------

HRESULT RecordingDevice::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out, IUnknown* outer) {
    if (dead()) return refused("CreateSoundBuffer");
    // Kept in a local so that the gauge's variable never holds the real buffer when a wrapper is
    // to stand for it.
    IDirectSoundBuffer* got = nullptr;
    const HRESULT hr = real_->CreateSoundBuffer(desc, out ? &got : nullptr, outer);
    // The description as DirectSound just read it: its size, flags, bytes and
    // format, read without trusting the gauge's pointers.
    DSBUFFERDESC d = {};
    DWORD size = 0;
    SoundFormat format;
    // The size field is checked before the rest is read, and only the part common to the short and
    // the long description is read. When the size is unreadable or too small, d stays zero and the
    // buffer counts as a secondary one without a format.
    if (read_gauge_memory(&size, desc, sizeof size) && size >= sizeof(DSBUFFERDESC1) &&
        read_gauge_memory(&d, desc, sizeof(DSBUFFERDESC1)))
        format = read_format(d.lpwfxFormat);
    SoundCapture& capture = recorder_.capture();
    const bool primary = d.dwFlags & DSBCAPS_PRIMARYBUFFER;
    // A primary buffer is left out because DirectSound wants its description without a format, so
    // a missing one is no mistake there.
    if (!primary && !format.mixable())
        capture.note(std::string("CreateSoundBuffer with ") + format.text() +
                     ", a format the gauges' sound layer refuses: DirectSound answered " + hex(uint32_t(hr)) +
                     (got ? "; the mix leaves it out" : ""));
    if (got) {
        const uint32_t id = capture.add_buffer(format, d.dwFlags, d.dwBufferBytes, d.lpwfxFormat);
        // Id 0 means the capture took no record; the gauge then gets the real buffer and its calls
        // go unrecorded.
        if (id) got = recorder_.wrap_buffer(got, id);
        recorder_.trace_call(id, "CreateSoundBuffer", hr);
    }
    if (out) *out = got;
    return hr;
}

HRESULT RecordingDevice::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER out) {
    if (dead()) return refused("DuplicateSoundBuffer");
    RecordingBuffer* ours = recorder_.buffer_of(original);
    IDirectSoundBuffer* got = nullptr;
    // DirectSound must get its own buffer, not the wrapper. An original that is not wrapped is
    // passed on as it is, and its copy is then left unwrapped too, as there is no record to copy
    // from.
    const HRESULT hr = real_->DuplicateSoundBuffer(ours ? ours->real() : original, out ? &got : nullptr);
    if (got && ours) {
        const uint32_t id = recorder_.capture().add_duplicate(ours->id());
        if (id) got = recorder_.wrap_buffer(got, id);
        recorder_.trace_call(id, "DuplicateSoundBuffer", hr);
    }
    if (out) *out = got;
    return hr;
}

HRESULT RecordingBuffer::QueryInterface(REFIID iid, void** out) {
    if (dead()) return refused("QueryInterface");
    void* got = nullptr;
    const HRESULT hr = real_->QueryInterface(iid, out ? &got : nullptr);
    // Only the 3-D control gets a wrapper of its own here; the buffer itself and interfaces that
    // are not recorded are left to answer().
    if (got && got != real_ && IsEqualGUID(iid, IID_3D_BUFFER))
        got = recorder_.wrap_3d(static_cast<IDirectSound3DBuffer*>(got), id_);
    else
        got = answer(got, iid, "IDirectSoundBuffer");
    if (out) *out = got;
    return trace("QueryInterface", hr);
}

HRESULT RecordingBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD first_size, LPVOID* second,
                              LPDWORD second_size, DWORD flags) {
    if (dead()) return refused("Lock");
    const HRESULT hr = real_->Lock(offset, bytes, first, first_size, second, second_size, flags);
    // Without the first region there is nothing to follow. A lock held from before stays as it
    // was.
    if (FAILED(hr) || !first || !first_size) return trace("Lock", hr);
    // The real call wrote the regions where the gauge asked for them.
    HeldLock l;
    l.held = true;
    l.first = static_cast<uint8_t*>(*first);
    l.first_size = *first_size;
    // Null when the lock did not wrap or the gauge did not ask for the second region.
    l.second = second ? static_cast<uint8_t*>(*second) : nullptr;
    l.second_size = second && second_size ? *second_size : 0;
    if (flags & DSBLOCK_ENTIREBUFFER) {
        // A lock of the whole buffer starts at its first byte whatever offset was passed, so the
        // region shows the start of the memory directly.
        base_ = l.first;
        l.offset = 0;
    } else if (flags & DSBLOCK_FROMWRITECURSOR) {
        // DirectSound ignores the offset argument with this flag, so the place comes from the
        // address: with the memory starting at 0x1000 and the region at 0x1300, the offset is 768.
        l.offset = base_ && l.first >= base_ ? uint32_t(l.first - base_) : 0;
    } else {
        // The region starts at the offset asked for, which gives the start of the memory by
        // subtraction. In a buffer of 1000 bytes, 200 bytes locked at 900 come as 100 bytes at 900
        // and 100 at the start, so second_offset is 0.
        l.offset = offset;
        base_ = l.first - offset;
    }
    // The second region starts the buffer over where the first reached its
    // end; where it lies is read from its address all the same.
    if (l.second && base_ && l.second >= base_) l.second_offset = uint32_t(l.second - base_);
    if (lock.held) capture().note(id_, "relocked", label() + " locked again while still locked");
    // Only the newest lock is followed; it replaces one still held.
    lock = l;
    return trace("Lock", hr);
}

HRESULT RecordingBuffer::Unlock(LPVOID first, DWORD first_size, LPVOID second, DWORD second_size) {
    if (dead()) return refused("Unlock");
    // What the gauge wrote, read from the lock's own regions while they are
    // still valid: as much of each as it says it wrote, no more than locked.
    std::vector<uint8_t> written;
    // A copy, because lock is cleared below before its offsets are used.
    const HeldLock l = lock;
    if (l.held) {
        const DWORD a = first_size < l.first_size ? first_size : l.first_size;
        const DWORD b = second_size < l.second_size ? second_size : l.second_size;
        // Both regions go into one vector, the second right behind the first, and this must happen
        // before the real Unlock, after which the memory may no longer be read.
        written.assign(l.first, l.first + a);
        if (l.second) written.insert(written.end(), l.second, l.second + b);
        // The second pointer is compared only when the gauge claims to have written there; with a
        // size of 0 it may pass anything.
        if (first != l.first || (second_size && second != l.second))
            capture().note(id_, "unlock", label() + " unlocked with other regions than its lock handed out");
    } else {
        capture().note(id_, "unlock", "Unlock on " + label() + ", which was not locked");
    }
    const HRESULT hr = real_->Unlock(first, first_size, second, second_size);
    // If DirectSound refuses the Unlock, the lock stays held and nothing is recorded, so the gauge
    // can try again with the right regions.
    if (SUCCEEDED(hr) && l.held) {
        lock = {};
        // The split between the regions is worked out as above. For a lock of 100 and 100 bytes
        // unlocked with 100 and 40, written holds 140 bytes: the first 100 go to offset, the
        // remaining 40 to second_offset. Without a second region the remainder is 0.
        const DWORD a = first_size < l.first_size ? first_size : l.first_size;
        capture().write(id_, {l.offset, written.data(), a},
                        {l.second_offset, written.data() + a, uint32_t(written.size() - a)});
    }
    return trace("Unlock", hr);
}

// --- the recorder ------------------------------------------------------------------

namespace {

// Released wrappers kept as they are, so that a gauge calling one again is
// told so; older ones serve new interfaces (a stale call then reaches
// another of the gauge's own objects, never freed memory).
constexpr size_t KEPT_RELEASED = 16;

template <class W>
W* reusable(std::deque<W*>& released) {
    // The oldest stands in front. With 16 released or fewer the answer is null and the caller
    // makes a new wrapper; with 17 the oldest is taken out and 16 stay. One that was revived is
    // dropped from the queue, and its next last Release puts it back.
    while (released.size() > KEPT_RELEASED) {
        W* w = released.front();
        released.pop_front();
        if (w->dead()) return w;  // else handed out again meanwhile
    }
    return nullptr;
}

}  // namespace

DirectSoundRecorder::DirectSoundRecorder(SoundCapture& capture) : capture_(capture), previous_(active_recorder) {
    active_recorder = this;
}

DirectSoundRecorder::~DirectSoundRecorder() { active_recorder = previous_; }

// The queue holds plain pointers; the wrappers stay owned by the recorder's lists, from which
// nothing here removes them. This is called while the wrapper still counts one reference, so it
// becomes reusable only once Release has gone on.
void DirectSoundRecorder::retire(RecordingDevice* d) { released_devices_.push_back(d); }
void DirectSoundRecorder::retire(RecordingBuffer* b) { released_buffers_.push_back(b); }
void DirectSoundRecorder::retire(Recording3DBuffer* c) { released_controls_.push_back(c); }

IDirectSound* DirectSoundRecorder::wrap_device(IDirectSound* real) {
    if (!real) return nullptr;
    RecordingDevice* d = reusable(released_devices_);
    if (!d) {
        // Reaching the limit is no failure for the gauge: it gets the real interface and can play,
        // only without a wrapper.
        if (devices_.size() >= MAX_SOUND_BUFFERS) {
            capture_.note("more than " + std::to_string(MAX_SOUND_BUFFERS) +
                          " sound devices open at once; the later ones play unrecorded");
            return real;
        }
        devices_.push_back(std::make_unique<RecordingDevice>(*this));
        d = devices_.back().get();
        // The key is the interface address the gauge was given, the one it will pass back; it
        // stays valid through every reuse of the wrapper.
        device_wrappers_[static_cast<IDirectSound*>(d)] = d;
    }
    d->reuse(real, owner_);
    return d;
}

IDirectSoundBuffer* DirectSoundRecorder::wrap_buffer(IDirectSoundBuffer* real, uint32_t id) {
    RecordingBuffer* b = reusable(released_buffers_);
    if (b) {
        // A dead wrapper's old real address still leads to it. That entry must go, or a 3-D
        // control on the old buffer would be answered with a wrapper that now stands for another.
        const auto it = by_real_buffer_.find(b->real());
        // DirectSound may have placed a newer buffer at the same address, and the entry then
        // belongs to that buffer's wrapper and must stay.
        if (it != by_real_buffer_.end() && it->second == b) by_real_buffer_.erase(it);
    } else {
        if (buffers_.size() >= MAX_SOUND_BUFFERS) {
            capture_.note("more than " + std::to_string(MAX_SOUND_BUFFERS) +
                          " sound buffers alive at once; the later ones play unrecorded");
            return real;
        }
        buffers_.push_back(std::make_unique<RecordingBuffer>(*this));
        b = buffers_.back().get();
        buffer_wrappers_[static_cast<IDirectSoundBuffer*>(b)] = b;
    }
    b->reuse(real, id, owner_);
    // Overwrites an entry left by an earlier buffer at this address.
    by_real_buffer_[real] = b;
    return b;
}

IDirectSound3DBuffer* DirectSoundRecorder::wrap_3d(IDirectSound3DBuffer* real, uint32_t buffer) {
    Recording3DBuffer* c = reusable(released_controls_);
    if (!c) {
        if (controls_.size() >= MAX_SOUND_BUFFERS) return real;
        controls_.push_back(std::make_unique<Recording3DBuffer>(*this));
        c = controls_.back().get();
    }
    c->reuse(real, buffer, owner_);
    return c;
}

// Finds the wrapper behind a pointer that came from a gauge. The pointer is only compared as a
// key, never followed, so it may be anything; a dead wrapper counts as not found.
RecordingBuffer* DirectSoundRecorder::buffer_of(const void* p) {
    const auto it = buffer_wrappers_.find(p);
    return it == buffer_wrappers_.end() || it->second->dead() ? nullptr : it->second;
}

RecordingDevice* DirectSoundRecorder::device_of(const void* p) {
    const auto it = device_wrappers_.find(p);
    return it == device_wrappers_.end() || it->second->dead() ? nullptr : it->second;
}

// Looks up by the real address, not the wrapper's, and gives dead wrappers too: the 3-D control
// needs them in order to revive them.
RecordingBuffer* DirectSoundRecorder::buffer_wrapping(const void* real) {
    const auto it = by_real_buffer_.find(real);
    return it == by_real_buffer_.end() ? nullptr : it->second;
}

// Id 0 stands for a call that belongs to no recorded buffer, and the line then carries no label.
void DirectSoundRecorder::trace_call(uint32_t buffer, const char* what, HRESULT hr) {
    if (!trace) return;
    const SoundBufferRecord* b = capture_.buffer(buffer);
    const std::string* gauge = capture_.caller();
    // The strings made by printable() and hex() last until the end of this statement, long enough
    // for fprintf to read their c_str().
    fprintf(trace, "panelhost:    %sdsound: %s%s = %s at update %u (%.1f ms)\n",
            gauge ? printable("[" + *gauge + "] ").c_str() : "", b ? printable(b->label() + " ").c_str() : "", what,
            hex(uint32_t(hr)).c_str(), unsigned(capture_.updates()), capture_.now_ms());
}

void DirectSoundRecorder::note_left_behind(const void* owner) {
    // Gives "1 reference" but "2 references".
    auto held = [](ULONG refs) { return std::to_string(refs) + (refs == 1 ? " reference" : " references"); };
    for (auto& d : devices_)
        if (d->owner() == owner && !d->dead())
            capture_.note("left " + held(d->refs()) + " to its sound device when its module was unloaded");
    for (auto& b : buffers_) {
        if (b->owner() != owner || b->dead()) continue;
        const SoundBufferRecord* r = capture_.buffer(b->id());
        const std::string label = r ? r->label() : "buffer " + std::to_string(b->id());
        if (b->lock.held) capture_.note(b->id(), "locked", label + " was locked and never unlocked");
        capture_.note(b->id(), "left", "left " + held(b->refs()) + " to " + label + " when its module was unloaded");
        // The references themselves are left alone; only the capture is told that the buffer is
        // done with.
        capture_.record(b->id(), SoundCall::Released);
    }
}

void set_real_direct_sound_create(DirectSoundCreateFn real) { real_create = real; }

HRESULT WINAPI recording_direct_sound_create(LPCGUID device, LPDIRECTSOUND* out, LPUNKNOWN outer) {
    DirectSoundRecorder* recorder = active_recorder;
    if (!real_create) return DSERR_NODRIVER;
    // With no recorder the gauge deals with the real DirectSound directly.
    if (!recorder) return real_create(device, out, outer);
    IDirectSound* got = nullptr;
    HRESULT hr = real_create(device, out ? &got : nullptr, outer);
    // The host's own device steps in only where the gauge could use it: it asked for a device, did
    // not ask for aggregation, and the recorder allows it.
    if (FAILED(hr) && !got && out && !outer && recorder->own_device_when_none) {
        // Traced before hr is overwritten, so that the system's own answer is kept in the trace.
        recorder->trace_call(0, "DirectSoundCreate, no sound device: the host's own instead of", hr);
        hr = create_own_sound_device(recorder->capture(), &got);
    }
    // The host's own device is wrapped just like the system's, so the gauge's calls are recorded
    // the same way on either.
    if (got) got = recorder->wrap_device(got);
    if (out) *out = got;
    recorder->trace_call(0, "DirectSoundCreate", hr);
    return hr;
}

}  // namespace panelhost
