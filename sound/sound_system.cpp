#include "buffer_set.h"
#include "sound.h"
#include "sound_state.h"

void sound_system_open(SoundRecord* const* table, HMODULE module) {
    // A gauge installed again without a kill in between must not strand the
    // device and sets of the first install.
    sound_system_close(table);
    sound_resource_module = module;

    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr))) return;
    sound_device = device;
    if (FAILED(sound_device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL))) {
        sound_system_close(table);  // only the device is open yet
        return;
    }
    // One buffer per record: a sound never overlaps itself, and may loop.
    for (; *table; ++table)
        (*table)->buffer_set = buffer_set_create(sound_device, (*table)->sound_name, 1);
}

void sound_system_close(SoundRecord* const* table) {
    if (!sound_device) return;
    for (; *table; ++table) {
        buffer_set_free((*table)->buffer_set);
        (*table)->buffer_set = nullptr;
    }
    // The 3-D control holds its buffer alive; it goes before the device does.
    if (sound_3d_buffer) {
        sound_3d_buffer->Release();
        sound_3d_buffer = nullptr;
    }
    sound_device->Release();
    sound_device = nullptr;
}
