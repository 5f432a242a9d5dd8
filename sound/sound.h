// The sound layer: WAVE files kept as type-10 resources of the module, played
// through DirectSound buffers.
#pragma once

#include <stdint.h>
#include <windows.h>

struct SoundBufferSet;

struct SoundRecord {
    char sound_name[32];  // name of the type-10 resource
    SoundBufferSet* buffer_set;  // made by sound_system_open, cleared by sound_system_close
};

// A sound table is a list of record pointers ended by null.
void sound_system_open(SoundRecord* const* table, HMODULE module);

// At install the host hands a gauge its module's handle as the 32-bit
// resource handle of the records; a gauge opens its sounds from it as it is.
inline void sound_system_open(SoundRecord* const* table, uint32_t resource_handle) {
    sound_system_open(table, reinterpret_cast<HMODULE>(static_cast<uintptr_t>(resource_handle)));
}
void sound_system_close(SoundRecord* const* table);

int sound_play(SoundRecord* record, uint32_t flags);
int sound_stop(SoundRecord* record);
void sound_set_pan(SoundRecord* record, int32_t pan);
void sound_set_volume(SoundRecord* record, int32_t volume);
void sound_set_frequency(SoundRecord* record, uint32_t frequency);
