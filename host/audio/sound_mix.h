// A capture's history played back as DirectSound's software mixer plays
// secondary buffers into the primary: every buffer from its Play, at the
// place on the run's clock where the Play came, until it stops, reaches its
// end (and starts over, when looping) or loses its last reference; at its
// frequency (the format's own rate unless SetFrequency said otherwise),
// resampled linearly; attenuated by its volume and pan in hundredths of a
// decibel, a mono buffer on both sides; summed, and clipped to 16 bits.
// Buffers whose format the gauges' sound layer refuses, and primary buffers,
// are left out. A 3-D buffer plays as a mono buffer at the listener.
//
// The mix is CD sound, MIX_RATE frames a second of two 16-bit channels, from
// the run's start to its end, at most MAX_MIX_SECONDS long; it is made a
// block at a time, so a long run costs no more memory than a short one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <vector>

#include "audio/sound_capture.h"

namespace panelhost {

inline constexpr uint32_t MIX_RATE = 44100;
inline constexpr uint32_t MIX_CHANNELS = 2;
inline constexpr double MAX_MIX_SECONDS = 30 * 60;

class SoundMix {
public:
    // The capture's history (keep_history()) from 0 to `end_ms` on its clock.
    SoundMix(const SoundCapture& capture, double end_ms);

    uint64_t frames() const { return frames_; }
    // The run was longer than MAX_MIX_SECONDS: the mix holds its start.
    bool cut() const { return cut_; }

    // The next frames, at most `count`, left and right interleaved: how many
    // were written, 0 once the mix has ended.
    size_t render(int16_t* out, size_t count);

private:
    struct Voice {
        const SoundBufferRecord* buffer = nullptr;
        bool mixed = false;  // its format is one the mix plays
        bool playing = false, looping = false;
        double position = 0;  // in frames of its own
        uint32_t frequency = 0;  // 0: its format's rate
        double left = 1, right = 1;  // its volume and pan as gains
        int32_t volume = 0, pan = 0;
    };
    void apply(const SoundEvent& e);
    void mix_voice(Voice& v, float* sum, size_t count);

    const SoundCapture& capture_;
    uint64_t frames_ = 0, done_ = 0;
    bool cut_ = false;
    size_t next_event_ = 0;
    std::map<uint32_t, Voice> voices_;
    std::map<uint32_t, int> memory_contents_;  // a memory's contents now, by index
    std::vector<float> sum_;
};

}  // namespace panelhost
