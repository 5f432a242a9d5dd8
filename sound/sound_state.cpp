/*
 * Defines the pointers shared by the layer's device and buffer code.
 */
#include "sound_state.h"

IDirectSound* sound_device = nullptr;
HMODULE sound_resource_module = nullptr;
IDirectSound3DBuffer* sound_3d_buffer = nullptr;
