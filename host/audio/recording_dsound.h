// DirectSound as the gauges meet it in the host: a module's import of
// DirectSoundCreate is pointed at recording_direct_sound_create, which
// creates the system's device and hands the gauge the system's interfaces
// behind thin wrappers. Every method is passed on to the real interface with
// the gauge's own arguments, in the gauge's order, and its result handed back;
// what starts, stops or shapes a sound, and the bytes unlocked into a buffer,
// are written into the capture (audio/sound_capture.h) on the way.
//
// The wrappers take no reference of their own: each holds the one the real
// call handed out for the gauge, and passes AddRef and Release on, so the
// real objects live exactly as long as without them. A wrapper stays in
// memory after its last Release, so that a gauge calling it again meets a
// refusal and a note instead of freed memory.
#pragma once

#include <windows.h>
#include <dsound.h>

#include <stdio.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "audio/sound_capture.h"

namespace panelhost {

using DirectSoundCreateFn = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

class RecordingDevice;
class RecordingBuffer;
class Recording3DBuffer;

class DirectSoundRecorder {
public:
    // Reports to `capture`; the most recently made recorder is the one
    // recording_direct_sound_create serves, until it is destroyed.
    explicit DirectSoundRecorder(SoundCapture& capture);
    ~DirectSoundRecorder();
    DirectSoundRecorder(const DirectSoundRecorder&) = delete;
    DirectSoundRecorder& operator=(const DirectSoundRecorder&) = delete;

    SoundCapture& capture() { return capture_; }
    // Every call as it comes, one line each.
    FILE* trace = nullptr;
    // When the system's DirectSoundCreate finds no device, the gauges get
    // the host's own (audio/own_dsound.h) instead of the failure.
    bool own_device_when_none = false;
    // The module whose gauge is calling, to tell whose objects are left
    // behind at unload; null between callbacks.
    void set_owner(const void* owner) { owner_ = owner; }

    // Notes every object a module's gauges still hold, and every lock still
    // held, as the module goes.
    void note_left_behind(const void* owner);

    // What the hook and the wrappers use.
    IDirectSound* wrap_device(IDirectSound* real);
    IDirectSoundBuffer* wrap_buffer(IDirectSoundBuffer* real, uint32_t id);
    IDirectSound3DBuffer* wrap_3d(IDirectSound3DBuffer* real, uint32_t buffer);
    // A wrapper whose last reference went.
    void retire(RecordingDevice* device);
    void retire(RecordingBuffer* buffer);
    void retire(Recording3DBuffer* control);
    RecordingBuffer* buffer_of(const void* p);   // a wrapper of ours, or null
    RecordingDevice* device_of(const void* p);
    RecordingBuffer* buffer_wrapping(const void* real);  // the newest wrapper of a real buffer
    void trace_call(uint32_t buffer, const char* what, HRESULT hr);

private:
    SoundCapture& capture_;
    DirectSoundRecorder* previous_;
    const void* owner_ = nullptr;
    std::deque<std::unique_ptr<RecordingDevice>> devices_;
    std::deque<std::unique_ptr<RecordingBuffer>> buffers_;
    std::deque<std::unique_ptr<Recording3DBuffer>> controls_;
    std::deque<RecordingDevice*> released_devices_;
    std::deque<RecordingBuffer*> released_buffers_;
    std::deque<Recording3DBuffer*> released_controls_;
    std::unordered_map<const void*, RecordingDevice*> device_wrappers_;
    std::unordered_map<const void*, RecordingBuffer*> buffer_wrappers_;
    std::unordered_map<const void*, RecordingBuffer*> by_real_buffer_;
};

// The system's DirectSoundCreate the hook calls: the one a module's import
// slot held when the host pointed it at the hook.
void set_real_direct_sound_create(DirectSoundCreateFn real);

// What a module's DirectSoundCreate import is pointed at.
HRESULT WINAPI recording_direct_sound_create(LPCGUID device, LPDIRECTSOUND* out, LPUNKNOWN outer);

}  // namespace panelhost
