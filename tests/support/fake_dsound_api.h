// The fake dsound.dll's controls, reached through GetProcAddress: a module
// under test imports DirectSoundCreate from it, and the test scripts and
// reads the same copy.
#pragma once

#include <windows.h>
#include <dsound.h>

#include <string_view>

#include "dll_exports.h"
#include "fake_dsound.h"

// Every method the fake counts, from the fake's own list.
struct FakeDsoundMethod {
    int id;
    const char* name;
    bool can_fail;
};

inline constexpr FakeDsoundMethod fake_dsound_methods[] = {
#define FAKE_DSOUND_METHOD(id, name, error) {id, name, (error) != 0},
    FAKE_DSOUND_METHODS(FAKE_DSOUND_METHOD)
#undef FAKE_DSOUND_METHOD
};

// The id of a method by its name, or -1.
constexpr int fake_dsound_id(const char* name) {
    for (const FakeDsoundMethod& m : fake_dsound_methods)
        if (std::string_view(m.name) == name) return m.id;
    return -1;
}

// The controls, as FakeDsoundApi members: X(member, exported function).
#define FAKE_DSOUND_CONTROLS(X)                         \
    X(reset, fake_dsound_reset)                         \
    X(call_id, fake_dsound_call_id)                     \
    X(fail, fake_dsound_fail)                           \
    X(fail_hr, fake_dsound_fail_hr)                     \
    X(set_status, fake_dsound_set_status)               \
    X(set_buffer_status, fake_dsound_set_buffer_status) \
    X(set_lock_split, fake_dsound_set_lock_split)       \
    X(stats_into, fake_dsound_stats)                    \
    X(buffer_info_into, fake_dsound_buffer_info)        \
    X(buffer_count, fake_dsound_buffer_count)

struct FakeDsoundApi {
    HMODULE dll = nullptr;
    HRESULT(WINAPI* create)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN) = nullptr;  // export ordinal 1
#define FAKE_DSOUND_MEMBER(member, function) decltype(&function) member = nullptr;
    FAKE_DSOUND_CONTROLS(FAKE_DSOUND_MEMBER)
#undef FAKE_DSOUND_MEMBER

    // Every control found: false when the dsound.dll loaded is not the fake.
    bool complete() const {
        bool all = true;
#define FAKE_DSOUND_FOUND(member, function) all = all && member != nullptr;
        FAKE_DSOUND_CONTROLS(FAKE_DSOUND_FOUND)
#undef FAKE_DSOUND_FOUND
        return all;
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

// Loads dsound.dll the way a module importing it would (and keeps it loaded,
// so its counts outlive the modules) and binds the controls.
inline const FakeDsoundApi& fake_dsound_api() {
    static const FakeDsoundApi api = [] {
        FakeDsoundApi a;
        a.dll = LoadLibraryA("dsound.dll");
        if (!a.dll) return a;
        bind_export(a.dll, a.create, MAKEINTRESOURCEA(1));
#define FAKE_DSOUND_BIND(member, function) bind_export(a.dll, a.member, #function);
        FAKE_DSOUND_CONTROLS(FAKE_DSOUND_BIND)
#undef FAKE_DSOUND_BIND
        return a;
    }();
    return api;
}
