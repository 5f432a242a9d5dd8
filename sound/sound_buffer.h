// Single DirectSound buffers made from WAVE resources of sound_resource_module.
#pragma once

#include <stdint.h>
#include <windows.h>
#include <dsound.h>

// A static buffer with pan, volume, frequency and 3-D control, filled with the
// named resource's samples; null when any step fails, and without asking
// DirectSound when the resource's format is one it cannot read safely
// (wave_format_usable). Its 3-D interface replaces the one held in
// sound_3d_buffer.
IDirectSoundBuffer* sound_buffer_create(IDirectSound* device, const char* name);

// Copies size bytes into the buffer from its start. 1 when copied; 0 for a
// null buffer, null data, a size of 0 or a failed Lock.
int sound_buffer_fill(IDirectSoundBuffer* buffer, const uint8_t* data, uint32_t size);

// Restores the buffer and fills it again with the named resource's samples
// (the format is not consulted). 1 on success, else 0.
int sound_buffer_reload(IDirectSoundBuffer* buffer, const char* name);
