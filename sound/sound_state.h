// Module-wide state of the sound layer, one of each per module, null at load.
#pragma once

#include <windows.h>
#include <dsound.h>

// The device opened by sound_system_open; null while the layer is closed.
extern IDirectSound* sound_device;
// The module whose type-10 resources hold every sound.
extern HMODULE sound_resource_module;
// 3-D control of the buffer created last; the layer holds one reference on it.
extern IDirectSound3DBuffer* sound_3d_buffer;
