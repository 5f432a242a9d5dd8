// Buffer sets: one sound held in one or more identical DirectSound buffers,
// used in turn so that the sound can overlap itself once per buffer.
#pragma once

#include <stdint.h>
#include <windows.h>
#include <dsound.h>

// One zero-filled allocation sized for buffer_count slots.
struct SoundBufferSet {
    const uint8_t* wave_data;  // samples in the resource image, kept to refill lost buffers
    uint32_t wave_size;
    int32_t buffer_count;   // at least 1
    int32_t current_index;  // the slot the next pick looks at first
    // Slot 0 is made from the resource and may be null; every other slot is a
    // duplicate of it (or a fresh buffer) and never null. One reference each.
    IDirectSoundBuffer* buffers[];
};

// A set of count buffers (below 1 means 1) of the named resource; null when
// the resource is missing, the allocation fails, or a slot after the first
// cannot be filled.
SoundBufferSet* buffer_set_create(IDirectSound* device, const char* name, int32_t count);
void buffer_set_free(SoundBufferSet* set);

// The buffer to act on, lent: the current slot when idle; when it plays, the
// next slot, cut off and rewound if that one plays too. A lost buffer is
// restored and refilled first. Null when nothing can be used.
IDirectSoundBuffer* buffer_set_pick(SoundBufferSet* set);

// 1 when playback started. Looping is refused unless the set has one buffer.
int buffer_set_play(SoundBufferSet* set, uint32_t flags);
// Stops and rewinds every buffer; 0 only for a null set.
int buffer_set_stop(SoundBufferSet* set);

// Applied to the picked buffer, clamped to DirectSound's ranges; dropped when
// nothing is picked.
void buffer_set_pan(SoundBufferSet* set, int32_t pan);
void buffer_set_volume(SoundBufferSet* set, int32_t volume);
void buffer_set_frequency(SoundBufferSet* set, uint32_t frequency);
