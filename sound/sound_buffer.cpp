#include "sound_buffer.h"

#include <string.h>

#include "sound_state.h"
#include "wave_format.h"
#include "wave_reader.h"

namespace {

// IID_IDirectSound3DBuffer, spelled out so no GUID library is linked.
constexpr GUID iid_3d_buffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// STATIC | CTRL3D | CTRLFREQUENCY | CTRLPAN | CTRLVOLUME | GETCURRENTPOSITION2
constexpr DWORD buffer_flags = 0x100F2;

static_assert(sizeof(DSBUFFERDESC1) == 20, "the description omits the 3-D algorithm");

}  // namespace

IDirectSoundBuffer* sound_buffer_create(IDirectSound* device, const char* name) {
    DSBUFFERDESC1 desc = {};
    const WAVEFORMATEX* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t sample_bytes = 0;
    if (!wave_resource_load(sound_resource_module, name, &format, &samples, &sample_bytes))
        return nullptr;
    // A format DirectSound could read past or choke on leaves the sound out.
    // A missing one still goes to DirectSound, which refuses it.
    if (format && !wave_format_usable(format)) return nullptr;
    desc.dwSize = sizeof desc;
    desc.dwFlags = buffer_flags;
    desc.dwBufferBytes = sample_bytes;
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);

    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(reinterpret_cast<const DSBUFFERDESC*>(&desc), &buffer,
                                         nullptr)))
        return nullptr;

    if (!sound_buffer_fill(buffer, samples, sample_bytes)) {
        buffer->Release();
        return nullptr;
    }

    IDirectSound3DBuffer* control = nullptr;
    if (buffer->QueryInterface(iid_3d_buffer, reinterpret_cast<void**>(&control)) != S_OK) {
        if (control) control->Release();
        buffer->Release();
        return nullptr;
    }
    // Only the last buffer's 3-D control is kept; holding the earlier ones
    // would keep their buffers alive after their sets are freed.
    if (sound_3d_buffer) sound_3d_buffer->Release();
    sound_3d_buffer = control;
    return buffer;
}

int sound_buffer_fill(IDirectSoundBuffer* buffer, const uint8_t* data, uint32_t size) {
    if (!buffer || !data || !size) return 0;
    void* first = nullptr;
    DWORD first_bytes = 0;
    void* second = nullptr;
    DWORD second_bytes = 0;
    if (FAILED(buffer->Lock(0, size, &first, &first_bytes, &second, &second_bytes, 0))) return 0;
    memcpy(first, data, first_bytes);
    if (second_bytes) memcpy(second, data + first_bytes, second_bytes);
    buffer->Unlock(first, first_bytes, second, second_bytes);
    return 1;
}

int sound_buffer_reload(IDirectSoundBuffer* buffer, const char* name) {
    if (!buffer) return 0;
    const uint8_t* samples = nullptr;
    uint32_t sample_bytes = 0;
    if (!wave_resource_load(sound_resource_module, name, nullptr, &samples, &sample_bytes))
        return 0;
    if (FAILED(buffer->Restore())) return 0;
    return sound_buffer_fill(buffer, samples, sample_bytes);
}
