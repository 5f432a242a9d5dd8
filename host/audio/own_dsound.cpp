/*
 * Implements DirectSound's device and secondary buffers over plain memory. create_own_sound_device
 * makes the device, whose CreateSoundBuffer and DuplicateSoundBuffer hand out buffers; a buffer
 * made with 3-D control also carries an OwnControl that shares its lifetime. No cursor advances on
 * its own: a buffer keeps a starting frame and a starting time, and works out its position from
 * the SoundCapture clock whenever a call needs it. That same calculation is what notices that a
 * one-shot sound has ended, so methods run it before they read or change the playing state. The
 * device and its buffers share a registry of live buffers, and duplicates share their original's
 * sample memory.
 */
#include "audio/own_dsound.h"

#include <math.h>
#include <string.h>

#include <memory>
#include <new>
#include <set>
#include <vector>

namespace panelhost {

namespace {

constexpr GUID IID_UNKNOWN_ = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_SOUND = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID IID_BUFFER = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID IID_3D_BUFFER = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// 64 << 20 is 67,108,864 bytes. DSBSIZE_MAX allows more, so CreateSoundBuffer tests this limit
// separately and answers a larger request as out of memory, not as a bad parameter.
constexpr DWORD MOST_BYTES = DWORD(64) << 20;  // held in memory: no more than this a buffer

class OwnBuffer;

// A device's buffers, which a duplicate must be one of; shared with them, so
// that a buffer outliving its device still has it to leave.
using Registry = std::shared_ptr<std::set<const void*>>;

// The buffer's 3-D control: it keeps the buffer alive, and sets nothing the
// mix would hear (the mix plays a 3-D buffer at the listener).
class OwnControl final : public IDirectSound3DBuffer {
public:
    // The control is a member of the buffer it refers to, so the reference cannot dangle; it has
    // no count of its own and works on the buffer's control_refs_.
    explicit OwnControl(OwnBuffer& buffer) : buffer_(buffer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER p) override { return zero(p, sizeof *p); }
    HRESULT STDMETHODCALLTYPE GetConeAngles(LPDWORD inside, LPDWORD outside) override {
        if (!inside || !outside) return DSERR_INVALIDPARAM;
        *inside = *outside = DS3D_DEFAULTCONEANGLE;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConeOrientation(LPD3DVECTOR v) override { return zero(v, sizeof *v); }
    HRESULT STDMETHODCALLTYPE GetConeOutsideVolume(LPLONG v) override { return zero(v, sizeof *v); }
    // The getters answer the library's defaults whatever was set before, since the setters store
    // nothing.
    HRESULT STDMETHODCALLTYPE GetMaxDistance(LPD3DVALUE d) override { return value(d, DS3D_DEFAULTMAXDISTANCE); }
    HRESULT STDMETHODCALLTYPE GetMinDistance(LPD3DVALUE d) override { return value(d, DS3D_DEFAULTMINDISTANCE); }
    HRESULT STDMETHODCALLTYPE GetMode(LPDWORD mode) override {
        if (!mode) return DSERR_INVALIDPARAM;
        *mode = DS3DMODE_NORMAL;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR v) override { return zero(v, sizeof *v); }
    HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR v) override { return zero(v, sizeof *v); }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER p, DWORD) override {
        return p ? DS_OK : DSERR_INVALIDPARAM;
    }
    // The setters report success and drop their arguments.
    HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetMode(DWORD, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }

private:
    // Callers pass `sizeof *p`, which is not evaluated, so a null pointer gets as far as this
    // check without being read.
    static HRESULT zero(void* p, size_t size) {
        if (!p) return DSERR_INVALIDPARAM;
        memset(p, 0, size);
        return DS_OK;
    }
    static HRESULT value(LPD3DVALUE p, D3DVALUE v) {
        if (!p) return DSERR_INVALIDPARAM;
        *p = v;
        return DS_OK;
    }
    OwnBuffer& buffer_;
};

class OwnBuffer final : public IDirectSoundBuffer {
public:
    OwnBuffer(Registry registry, const SoundCapture& clock, const WAVEFORMATEX& format, DWORD caps,
              std::shared_ptr<std::vector<uint8_t>> memory)
        : registry_(std::move(registry)), clock_(clock), format_(format), caps_(caps), memory_(std::move(memory)) {
        // Inserts through the member, because the parameter of nearly the same name has just been
        // moved from and is empty.
        registry_->insert(this);
    }
    ~OwnBuffer() { registry_->erase(this); }

    // A buffer lives while it or its 3-D control is referenced.
    ULONG add(ULONG& which) { return ++which; }
    // Takes one reference off the given count and destroys the buffer once both counts are zero;
    // defined below.
    ULONG drop(ULONG& which);
    // The creator holds the first reference. The control's count starts at zero and rises when
    // QueryInterface hands the control out, so a caller may release the buffer's last reference
    // and still use the control.
    ULONG refs_ = 1, control_refs_ = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered with the buffer's own pointer, here and through the control, so
        // both interfaces show one COM identity.
        if (IsEqualGUID(id, IID_BUFFER) || IsEqualGUID(id, IID_UNKNOWN_)) {
            add(refs_);
            *out = static_cast<IDirectSoundBuffer*>(this);
        } else if (IsEqualGUID(id, IID_3D_BUFFER) && (caps_ & DSBCAPS_CTRL3D)) {
            // Counted apart from refs_, because the matching Release arrives through the control
            // and lowers control_refs_.
            add(control_refs_);
            *out = static_cast<IDirectSound3DBuffer*>(&control_);
        } else {
            return E_NOINTERFACE;
        }
        return DS_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(refs_); }
    ULONG STDMETHODCALLTYPE Release() override { return drop(refs_); }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) override {
        if (!caps || caps->dwSize < sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = caps_ | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = DWORD(memory_->size());
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) override {
        // The frame is cut to a whole number before it is multiplied, so the offset falls on a
        // frame boundary: frame 11025.7 with 4-byte frames gives 44100. Play and write cursors are
        // the same, as no hardware reads ahead.
        const DWORD at = DWORD(frame()) * format_.nBlockAlign;
        if (play) *play = at;
        if (write) *write = at;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD room, LPDWORD written) override {
        const DWORD size = sizeof(WAVEFORMATEX);
        // A null `format` with a non-null `written` asks for the size alone.
        if (!format && !written) return DSERR_INVALIDPARAM;
        if (format) {
            if (room < size) return DSERR_INVALIDPARAM;
            *format = format_;
            // Only the fixed structure is kept, so there are no extra format bytes after it to
            // announce.
            format->cbSize = 0;
        }
        if (written) *written = size;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override { return read(volume, volume_, DSBCAPS_CTRLVOLUME); }
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) override { return read(pan, pan_, DSBCAPS_CTRLPAN); }
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override {
        if (!frequency) return DSERR_INVALIDPARAM;
        if (!(caps_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        *frequency = rate();
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override {
        if (!status) return DSERR_INVALIDPARAM;
        (void)frame();  // a sound that has ended by now has stopped
        *status = playing_ ? DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0) : 0;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    // Hands out a region that may wrap past the end as two pieces. With 1000 bytes, offset 900 and
    // length 300, the first piece is 100 bytes at 900 and the second 200 bytes at the start.
    // Outputs are cleared before anything is checked, so a refused call leaves null pointers and
    // zero sizes. One lock may be open at a time.
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD first_size, LPVOID* second,
                                   LPDWORD second_size, DWORD flags) override {
        if (!first || !first_size) return DSERR_INVALIDPARAM;
        *first = nullptr;
        *first_size = 0;
        if (second) *second = nullptr;
        if (second_size) *second_size = 0;
        const DWORD size = DWORD(memory_->size());
        if (flags & DSBLOCK_FROMWRITECURSOR) offset = DWORD(frame()) * format_.nBlockAlign;
        // Tested after the write cursor flag, so with both set the whole buffer wins.
        if (flags & DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = size;
        }
        if (locked_ || !bytes || bytes > size || offset >= size) return DSERR_INVALIDPARAM;
        const DWORD one = size - offset < bytes ? size - offset : bytes;
        // A wrapping region is refused if the caller gave nowhere to put the second piece, rather
        // than being silently shortened.
        if (one < bytes && (!second || !second_size)) return DSERR_INVALIDPARAM;
        *first = memory_->data() + offset;
        *first_size = one;
        if (one < bytes) {
            *second = memory_->data();
            *second_size = bytes - one;
        }
        locked_ = true;
        // Remembered for Unlock to compare with; without a wrap the second piece is null with size
        // 0.
        lock_ = {*first, one, one < bytes ? memory_->data() : nullptr, bytes - one};
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD flags) override {
        // Must come before playing_ is tested: frame() clears the flag on a sound that has run out
        // and puts it back at frame 0, so that this Play starts it again.
        const double at = frame();
        if (!playing_) {
            start_frame_ = at;
            start_ms_ = clock_.now_ms();
        }
        playing_ = true;
        looping_ = flags & DSBPLAY_LOOPING;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override {
        if (position >= memory_->size()) return DSERR_INVALIDPARAM;
        // The integer division rounds down to a whole frame: byte 4099 with 4-byte frames is frame
        // 1024. The time is reset along with it, so that a playing buffer counts on from here; a
        // stopped one waits here for Play.
        start_frame_ = double(position / format_.nBlockAlign);
        start_ms_ = clock_.now_ms();
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }  // a primary's
    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override {
        if (!(caps_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        volume_ = volume;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override {
        if (!(caps_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        pan_ = pan;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override {
        if (!(caps_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        // Zero is allowed and means the format's own rate, as rate() reads it.
        if (frequency && (frequency < DSBFREQUENCY_MIN || frequency > 200000)) return DSERR_INVALIDPARAM;
        // Fixes the position reached at the old rate before the new one applies. Otherwise all the
        // time since the start would be counted again at the new rate: after one second at 22050,
        // a change to 44100 would jump from frame 22050 to 44100.
        const double at = frame();
        start_frame_ = at;
        start_ms_ = clock_.now_ms();
        frequency_ = frequency;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        // Read while playing_ is still set, since frame() gives a stopped buffer's stored start
        // and would lose the progress made. Play then resumes from this frame.
        const double at = frame();
        playing_ = false;
        start_frame_ = at;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID first, DWORD first_size, LPVOID second, DWORD second_size) override {
        // The first pointer must be the one Lock gave; sizes may be smaller than those locked. The
        // second piece is checked only when its size is not zero. A refused call leaves the lock
        // in place.
        if (!locked_ || first != lock_.first || first_size > lock_.first_size ||
            (second_size && (second != lock_.second || second_size > lock_.second_size)))
            return DSERR_INVALIDPARAM;
        locked_ = false;
        return DS_OK;
    }
    // The samples sit in ordinary memory, which is not lost as a sound card's may be.
    HRESULT STDMETHODCALLTYPE Restore() override { return DS_OK; }

    // A duplicate: the same memory and format, stopped at the start.
    OwnBuffer* duplicate() const {
        // The constructor registers the copy and gives it one reference, so it can be duplicated
        // in turn. Position, playing state and any open lock are not carried over.
        auto* copy = new (std::nothrow) OwnBuffer(registry_, clock_, format_, caps_, memory_);
        if (copy) {
            copy->volume_ = volume_;
            copy->pan_ = pan_;
            copy->frequency_ = frequency_;
        }
        return copy;
    }

private:
    uint32_t rate() const { return frequency_ ? frequency_ : format_.nSamplesPerSec; }
    // Where the buffer stands now by the run's clock; one that played to its
    // end stops there, back at its start.
    double frame() {
        // Whole frames only; a 4-byte buffer with 8-byte frames has none, and the test below then
        // keeps fmod from dividing by zero.
        const double frames = double(memory_->size() / format_.nBlockAlign);
        if (!playing_ || frames <= 0) return start_frame_;
        // For 44100 frames at 22050 a second, started at 0: 500 ms gives frame 11025. After 2500
        // ms the sum is 55125, which a looping buffer wraps to 11025 and a one-shot takes as its
        // end.
        double at = start_frame_ + (clock_.now_ms() - start_ms_) / 1000.0 * rate();
        if (at < frames) return at;
        if (looping_) return fmod(at, frames);
        playing_ = false;
        start_frame_ = 0;
        return 0;
    }
    HRESULT read(LPLONG to, LONG value, DWORD control) const {
        if (!to) return DSERR_INVALIDPARAM;
        if (!(caps_ & control)) return DSERR_CONTROLUNAVAIL;
        *to = value;
        return DS_OK;
    }

    Registry registry_;
    // Held by reference, so the clock must outlive the device and every buffer, including buffers
    // still held after the device is gone.
    const SoundCapture& clock_;
    WAVEFORMATEX format_;
    DWORD caps_;
    // Sized at creation and never resized, which keeps the pointers given out by Lock valid; freed
    // with the last buffer that shares it.
    std::shared_ptr<std::vector<uint8_t>> memory_;
    OwnControl control_{*this};
    bool locked_ = false;
    struct {
        void* first;
        DWORD first_size;
        void* second;
        DWORD second_size;
    } lock_ = {};
    bool playing_ = false, looping_ = false;
    // While playing, the frame where the buffer stood at time start_ms_; while stopped,
    // start_frame_ alone is the position. Change both together on a playing buffer.
    double start_frame_ = 0, start_ms_ = 0;
    // Zero until SetFrequency gives another rate; read it through rate().
    uint32_t frequency_ = 0;
    LONG volume_ = DSBVOLUME_MAX, pan_ = DSBPAN_CENTER;
};

class OwnDevice final : public IDirectSound {
public:
    OwnDevice(const SoundCapture& clock, Registry registry) : clock_(clock), registry_(std::move(registry)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(id, IID_SOUND) && !IsEqualGUID(id, IID_UNKNOWN_)) return E_NOINTERFACE;
        ++refs_;
        *out = static_cast<IDirectSound*>(this);
        return DS_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out,
                                                IUnknown* outer) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!desc) return DSERR_INVALIDPARAM;
        if (outer) return DSERR_NOAGGREGATION;
        // Two structure sizes are accepted: the older DSBUFFERDESC1 and the longer one that adds a
        // 3-D algorithm field, which is not read here.
        if (desc->dwSize != sizeof(DSBUFFERDESC1) && desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) return DSERR_UNSUPPORTED;  // nothing here plays a primary
        const WAVEFORMATEX* f = desc->lpwfxFormat;
        // Later arithmetic relies on these: frame() divides by nBlockAlign, and a rate of zero
        // would leave a playing buffer standing still.
        if (!f || !f->nBlockAlign || !f->nChannels || !f->nSamplesPerSec) return DSERR_INVALIDPARAM;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
        if ((desc->dwFlags & DSBCAPS_CTRL3D) && f->nChannels != 1) return DSERR_INVALIDPARAM;
        if (desc->dwBufferBytes > MOST_BYTES) return DSERR_OUTOFMEMORY;
        WAVEFORMATEX format = *f;
        std::shared_ptr<std::vector<uint8_t>> memory;
        try {
            // Starts as silence: 8-bit samples are unsigned with their midpoint at 0x80, wider PCM
            // samples are signed around 0.
            memory = std::make_shared<std::vector<uint8_t>>(desc->dwBufferBytes, uint8_t(f->wBitsPerSample == 8 ? 0x80 : 0));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return hand_out(new (std::nothrow) OwnBuffer(registry_, clock_, format, desc->dwFlags, std::move(memory)), out);
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) override {
        if (!caps || caps->dwSize < sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        // Saved before the memset, which clears the size field too; it is the caller's size, so a
        // longer structure is zeroed to its end.
        const DWORD size = caps->dwSize;
        memset(caps, 0, size);
        caps->dwSize = size;
        caps->dwFlags = DSCAPS_EMULDRIVER | DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        // The same upper limit as SetFrequency's; change the two together.
        caps->dwMaxSecondarySampleRate = 200000;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER out) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        // Looks the pointer up by address without touching what it points to. The set holds
        // OwnBuffer addresses, so this needs IDirectSoundBuffer to stay the class's first base, at
        // the same address.
        if (!original || !registry_->count(original)) return DSERR_INVALIDPARAM;
        // The cast is valid because the lookup has just shown that the pointer is a live
        // OwnBuffer.
        return hand_out(static_cast<OwnBuffer*>(original)->duplicate(), out);
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD level) override {
        // The level is checked for range, then ignored.
        return level >= DSSCL_NORMAL && level <= DSSCL_WRITEPRIMARY ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD config) override {
        if (!config) return DSERR_INVALIDPARAM;
        *config = DSSPEAKER_STEREO;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID) override { return DSERR_ALREADYINITIALIZED; }

private:
    // The new buffer already counts one reference, which passes to the caller, so none is added
    // here.
    static HRESULT hand_out(OwnBuffer* b, LPLPDIRECTSOUNDBUFFER out) {
        if (!b) return DSERR_OUTOFMEMORY;
        *out = b;
        return DS_OK;
    }

    const SoundCapture& clock_;
    Registry registry_;
    ULONG refs_ = 1;
};

// A release too many answers 0 and leaves the count alone instead of wrapping round. The result is
// copied to a local because `which` is a member of the object that may be deleted on the next
// line.
ULONG OwnBuffer::drop(ULONG& which) {
    if (!which) return 0;
    const ULONG left = --which;
    if (!refs_ && !control_refs_) delete this;
    return left;
}

HRESULT OwnControl::QueryInterface(REFIID id, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(id, IID_3D_BUFFER)) {
        buffer_.add(buffer_.control_refs_);
        *out = static_cast<IDirectSound3DBuffer*>(this);
        return DS_OK;
    }
    // Passed to the buffer, which raises refs_ rather than the control's count, matching the
    // interface returned.
    if (IsEqualGUID(id, IID_BUFFER) || IsEqualGUID(id, IID_UNKNOWN_)) return buffer_.QueryInterface(id, out);
    return E_NOINTERFACE;
}
ULONG OwnControl::AddRef() { return buffer_.add(buffer_.control_refs_); }
ULONG OwnControl::Release() { return buffer_.drop(buffer_.control_refs_); }

}  // namespace

// `out` must not be null. On success the caller owns the device's one reference; if either the
// registry or the device cannot be allocated, `*out` stays null.
HRESULT create_own_sound_device(const SoundCapture& clock, IDirectSound** out) {
    *out = nullptr;
    try {
        *out = new OwnDevice(clock, std::make_shared<std::set<const void*>>());
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}

}  // namespace panelhost
