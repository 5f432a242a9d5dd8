/*
 * Passes each request on to the record's buffer set. The record itself is dereferenced unchecked
 * and must not be null; a null set is handled by the callee.
 */
#include "buffer_set.h"
#include "sound.h"

int sound_play(SoundRecord* record, uint32_t flags) {
    return buffer_set_play(record->buffer_set, flags);
}

int sound_stop(SoundRecord* record) {
    return buffer_set_stop(record->buffer_set);
}

void sound_set_pan(SoundRecord* record, int32_t pan) {
    buffer_set_pan(record->buffer_set, pan);
}

void sound_set_volume(SoundRecord* record, int32_t volume) {
    buffer_set_volume(record->buffer_set, volume);
}

void sound_set_frequency(SoundRecord* record, uint32_t frequency) {
    buffer_set_frequency(record->buffer_set, frequency);
}
