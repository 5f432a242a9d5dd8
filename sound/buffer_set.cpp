/*
 * Builds a set of DirectSound buffers from one WAVE resource and decides which of them each
 * request acts on. Play, pan, volume and frequency share one pick, which can advance
 * current_index, cut a buffer off or refill a lost one, so even a pan request may change the set.
 * Stop and free skip the pick and visit every slot.
 */
#include "buffer_set.h"

#include "sound_buffer.h"
#include "sound_memory.h"
#include "sound_state.h"
#include "wave_reader.h"

namespace {

// Limits for buffer_set_frequency: 50 is raised to 100 and 250000 is lowered to 100000.
constexpr uint32_t min_frequency = 100;
constexpr uint32_t max_frequency = 100000;

// A failed query reads as neither playing nor lost.
DWORD buffer_status(IDirectSoundBuffer* buffer) {
    DWORD status = 0;
    if (FAILED(buffer->GetStatus(&status))) return 0;
    return status;
}

}  // namespace

SoundBufferSet* buffer_set_create(IDirectSound* device, const char* name, int32_t count) {
    const WAVEFORMATEX* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t sample_bytes = 0;
    if (!wave_resource_load(sound_resource_module, name, &format, &samples, &sample_bytes))
        return nullptr;
    if (count < 1) count = 1;
    // Keeps the byte sum below from wrapping. With 4-byte pointers the header takes 16 bytes and
    // 1073741819 slots fit; one more would make the sum exactly 2^32, which wraps to 0.
    const size_t slot_room = (SIZE_MAX - sizeof(SoundBufferSet)) / sizeof(IDirectSoundBuffer*);
    if (size_t(count) > slot_room) return nullptr;

    auto* set = static_cast<SoundBufferSet*>(
        sound_memory_alloc(sizeof(SoundBufferSet) + size_t(count) * sizeof(IDirectSoundBuffer*)));
    if (!set) return nullptr;
    set->buffer_count = count;
    set->wave_data = samples;
    set->wave_size = sample_bytes;

    // A null result is tolerated here: a one-slot set is still returned, and picks on it give
    // null.
    set->buffers[0] = sound_buffer_create(device, name);
    for (int32_t i = 1; i < count; ++i) {
        IDirectSoundBuffer* copy = nullptr;
        if (!set->buffers[0] || FAILED(device->DuplicateSoundBuffer(set->buffers[0], &copy)))
            copy = sound_buffer_create(device, name);
        if (!copy) {
            // buffer_count already holds the full count, but the zero fill left unmade slots null,
            // so the free releases just the buffers made so far.
            buffer_set_free(set);
            return nullptr;
        }
        set->buffers[i] = copy;
    }
    return set;
}

void buffer_set_free(SoundBufferSet* set) {
    if (!set) return;
    for (int32_t i = 0; i < set->buffer_count; ++i) {
        if (set->buffers[i]) {
            set->buffers[i]->Release();
            set->buffers[i] = nullptr;
        }
    }
    sound_memory_free(set);
}

IDirectSoundBuffer* buffer_set_pick(SoundBufferSet* set) {
    if (!set) return nullptr;
    IDirectSoundBuffer* buffer = set->buffers[set->current_index];
    if (!buffer) return nullptr;

    DWORD status = buffer_status(buffer);
    if (status & DSBSTATUS_PLAYING) {
        // A single buffer is never cut off: the running sound goes on.
        if (set->buffer_count <= 1) return nullptr;
        // Wraps round: with 3 buffers, index 2 becomes 3 and then 0.
        if (++set->current_index >= set->buffer_count) set->current_index = 0;
        buffer = set->buffers[set->current_index];
        // The wrap can land on slot 0, which may be null; the result is then null.
        status = buffer ? buffer_status(buffer) : 0;
        if (status & DSBSTATUS_PLAYING) {
            buffer->Stop();
            buffer->SetCurrentPosition(0);
        }
    }
    // The status belongs to the buffer finally chosen. Restore brings back the memory but not the
    // samples, hence the refill.
    if (buffer && (status & DSBSTATUS_BUFFERLOST)) {
        if (FAILED(buffer->Restore())) return nullptr;
        if (!sound_buffer_fill(buffer, set->wave_data, set->wave_size)) return nullptr;
    }
    return buffer;
}

int buffer_set_play(SoundBufferSet* set, uint32_t flags) {
    if (!set) return 0;
    // Tested before the pick, so a refused loop leaves the index and the buffers untouched.
    if ((flags & DSBPLAY_LOOPING) && set->buffer_count != 1) return 0;
    IDirectSoundBuffer* buffer = buffer_set_pick(set);
    if (!buffer) return 0;
    return SUCCEEDED(buffer->Play(0, 0, flags)) ? 1 : 0;
}

int buffer_set_stop(SoundBufferSet* set) {
    if (!set) return 0;
    for (int32_t i = 0; i < set->buffer_count; ++i) {
        if (IDirectSoundBuffer* buffer = set->buffers[i]) {
            buffer->Stop();
            buffer->SetCurrentPosition(0);
        }
    }
    return 1;
}

void buffer_set_pan(SoundBufferSet* set, int32_t pan) {
    // With one buffer the pick is null during playback, so the pan is then dropped.
    IDirectSoundBuffer* buffer = buffer_set_pick(set);
    if (!buffer) return;
    if (pan > DSBPAN_RIGHT)
        pan = DSBPAN_RIGHT;
    else if (pan < DSBPAN_LEFT)
        pan = DSBPAN_LEFT;
    buffer->SetPan(pan);
}

void buffer_set_volume(SoundBufferSet* set, int32_t volume) {
    IDirectSoundBuffer* buffer = buffer_set_pick(set);
    if (!buffer) return;
    if (volume > DSBVOLUME_MAX)
        volume = DSBVOLUME_MAX;
    else if (volume < DSBVOLUME_MIN)
        volume = DSBVOLUME_MIN;
    buffer->SetVolume(volume);
}

void buffer_set_frequency(SoundBufferSet* set, uint32_t frequency) {
    IDirectSoundBuffer* buffer = buffer_set_pick(set);
    if (!buffer) return;
    // 0 would ask DirectSound for the format's own rate, so it is clamped too.
    if (frequency > max_frequency)
        frequency = max_frequency;
    else if (frequency < min_frequency)
        frequency = min_frequency;
    buffer->SetFrequency(frequency);
}
