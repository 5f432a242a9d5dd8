// What a gtest suite asks of the fake's counts: the calls made between two
// snapshots, and whether everything handed out came back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fake_dsound_api.h"

using DsCalls = std::map<std::string, uint32_t>;

// The methods called between two snapshots and how often, leaving out those
// not called.
inline DsCalls calls_between(const FakeDsoundStats& before, const FakeDsoundStats& after) {
    DsCalls calls;
    for (const FakeDsoundMethod& m : fake_dsound_methods)
        if (after.calls[m.id] != before.calls[m.id]) calls[m.name] = after.calls[m.id] - before.calls[m.id];
    return calls;
}

inline uint32_t calls_of(const FakeDsoundStats& s, const char* name) {
    const int id = fake_dsound_id(name);
    EXPECT_GE(id, 0) << name << " is not a method the fake counts";
    return id < 0 ? 0 : s.calls[id];
}

// Nothing still held, buffers gone before their device, no released object
// touched again and every Lock matched by its Unlock.
inline void expect_nothing_kept(const FakeDsoundStats& s) {
    EXPECT_EQ(s.live_devices, 0);
    EXPECT_EQ(s.live_buffers, 0);
    EXPECT_EQ(s.refs_3d, 0);
    EXPECT_EQ(s.bad_releases, 0);
    EXPECT_EQ(s.calls_on_dead, 0);
    EXPECT_EQ(s.buffers_outliving_device, 0);
    EXPECT_EQ(s.bad_unlocks, 0);
}

// The same, and every device, buffer and 3-D interface handed out released
// exactly once.
inline void expect_all_released(const FakeDsoundStats& s) {
    expect_nothing_kept(s);
    EXPECT_EQ(calls_of(s, "IDirectSound::Release"), uint32_t(s.devices_created) + calls_of(s, "IDirectSound::AddRef"));
    EXPECT_EQ(calls_of(s, "IDirectSoundBuffer::Release"),
              uint32_t(s.buffers_created + s.buffers_duplicated) + calls_of(s, "IDirectSoundBuffer::AddRef"));
    EXPECT_EQ(calls_of(s, "IDirectSound3DBuffer::Release"),
              uint32_t(s.interfaces_3d) + calls_of(s, "IDirectSound3DBuffer::AddRef"));
    EXPECT_EQ(s.bytes_locked, s.bytes_unlocked);
}
