// The fake dsound.dll's controls, reached through GetProcAddress: a module
// under test imports DirectSoundCreate from it, and the test scripts and
// reads the same copy.
#pragma once

#include <windows.h>
#include <dsound.h>

#include <string.h>

#include "fake_dsound.h"

struct FakeDsoundApi {
    HMODULE dll = nullptr;
    HRESULT(WINAPI* create)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN) = nullptr;  // export ordinal 1
    decltype(&fake_dsound_reset) reset = nullptr;
    decltype(&fake_dsound_fail) fail = nullptr;
    decltype(&fake_dsound_fail_hr) fail_hr = nullptr;
    decltype(&fake_dsound_set_status) set_status = nullptr;
    decltype(&fake_dsound_set_buffer_status) set_buffer_status = nullptr;
    decltype(&fake_dsound_set_lock_split) set_lock_split = nullptr;
    decltype(&fake_dsound_stats) stats_into = nullptr;
    decltype(&fake_dsound_buffer_info) buffer_info_into = nullptr;
    decltype(&fake_dsound_buffer_count) buffer_count = nullptr;
    decltype(&fake_dsound_call_id) call_id = nullptr;

    bool complete() const {
        return reset && fail && fail_hr && set_status && set_buffer_status && set_lock_split && stats_into &&
               buffer_info_into && buffer_count && call_id;
    }
    FakeDsoundStats stats() const {
        FakeDsoundStats s;
        stats_into(&s);
        return s;
    }
    FakeDsoundBufferInfo buffer(int id) const {
        FakeDsoundBufferInfo info;
        buffer_info_into(id, &info);
        return info;
    }
};

namespace fake_dsound_detail {
template <typename F>
void bind(HMODULE dll, F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}
}  // namespace fake_dsound_detail

// Loads dsound.dll the way a module importing it would (and keeps it loaded,
// so its counts outlive the modules) and binds the controls. `complete()` is
// false when the dsound.dll found is not the fake.
inline const FakeDsoundApi& fake_dsound_api() {
    static const FakeDsoundApi api = [] {
        using fake_dsound_detail::bind;
        FakeDsoundApi a;
        a.dll = LoadLibraryA("dsound.dll");
        if (!a.dll) return a;
        bind(a.dll, a.create, MAKEINTRESOURCEA(1));
        bind(a.dll, a.reset, "fake_dsound_reset");
        bind(a.dll, a.fail, "fake_dsound_fail");
        bind(a.dll, a.fail_hr, "fake_dsound_fail_hr");
        bind(a.dll, a.set_status, "fake_dsound_set_status");
        bind(a.dll, a.set_buffer_status, "fake_dsound_set_buffer_status");
        bind(a.dll, a.set_lock_split, "fake_dsound_set_lock_split");
        bind(a.dll, a.stats_into, "fake_dsound_stats");
        bind(a.dll, a.buffer_info_into, "fake_dsound_buffer_info");
        bind(a.dll, a.buffer_count, "fake_dsound_buffer_count");
        bind(a.dll, a.call_id, "fake_dsound_call_id");
        return a;
    }();
    return api;
}

// Every method the fake counts, by the name fake_dsound_call_id knows.
inline constexpr const char* fake_dsound_methods[] = {
    "DirectSoundCreate",
    "SetCooperativeLevel",
    "CreateSoundBuffer",
    "DuplicateSoundBuffer",
    "IDirectSound::AddRef",
    "IDirectSound::Release",
    "IDirectSound::other",
    "QueryInterface",
    "IDirectSoundBuffer::AddRef",
    "IDirectSoundBuffer::Release",
    "GetStatus",
    "Lock",
    "Unlock",
    "Play",
    "Stop",
    "SetCurrentPosition",
    "Restore",
    "SetPan",
    "SetVolume",
    "SetFrequency",
    "IDirectSoundBuffer::other",
    "IDirectSound3DBuffer::AddRef",
    "IDirectSound3DBuffer::Release",
    "IDirectSound3DBuffer::other",
};
