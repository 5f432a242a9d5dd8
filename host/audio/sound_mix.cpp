/*
 * Replays a capture's recorded events as interleaved 16-bit stereo. render walks the event list
 * once: apply turns each due event into voice state, then mix_voice adds the playing voices into a
 * float block that is clipped into the caller's array. The next event, the frames done and the
 * voice positions carry over between calls, so blocks come out in order with no way back. Voices
 * point into the capture's records, so the capture has to outlive the mix.
 */
#include "audio/sound_mix.h"

#include <math.h>

#include <algorithm>

namespace panelhost {

namespace {

constexpr uint32_t PRIMARY_BUFFER = 0x1;  // DSBCAPS_PRIMARYBUFFER
constexpr uint32_t LOOPING = 0x1;         // DSBPLAY_LOOPING
constexpr int32_t SILENT = -10000;        // DSBVOLUME_MIN, and the pan at which one side is silent

uint64_t frame_at(double ms) { return ms <= 0 ? 0 : uint64_t(llround(ms * MIX_RATE / 1000.0)); }

// Hundredths of a decibel below full as a gain; the least is silence.
double attenuation(int32_t hundredths) {
    if (hundredths <= SILENT) return 0;
    // Dividing by 2000 turns hundredths of a decibel into an amplitude: -600 gives 10^-0.3, about
    // 0.5. Values above 0 do not amplify.
    return hundredths >= 0 ? 1 : pow(10.0, hundredths / 2000.0);
}

}  // namespace

SoundMix::SoundMix(const SoundCapture& capture, double end_ms) : capture_(capture) {
    frames_ = frame_at(end_ms);
    const uint64_t most = uint64_t(MAX_MIX_SECONDS * MIX_RATE);
    if (frames_ > most) {
        frames_ = most;
        cut_ = true;
    }
}

void SoundMix::apply(const SoundEvent& e) {
    const SoundBufferRecord* b = capture_.buffer(e.buffer);
    if (!b) return;
    // Contents belong to the memory, not to a voice, so a write through one buffer is heard from
    // its duplicates too.
    if (e.call == SoundCall::Contents) {
        memory_contents_[b->memory] = int(e.value);
        return;
    }
    if (e.call == SoundCall::Released) {
        voices_.erase(e.buffer);
        return;
    }
    Voice& v = voices_[e.buffer];
    if (!v.buffer) {
        v.buffer = b;
        v.mixed = b->format.mixable() && !(b->caps & PRIMARY_BUFFER);
    }
    switch (e.call) {
    case SoundCall::Play:
        // From where it stands: a buffer that played to its end stands at its start.
        v.playing = true;
        v.looping = e.value & LOOPING;
        break;
    case SoundCall::Stop:
        v.playing = false;
        break;
    case SoundCall::Position:
        // Integer division drops a partial frame: byte 10 with a block align of 4 is frame 2.
        if (b->format.block_align) v.position = double(e.value / b->format.block_align);
        break;
    case SoundCall::Volume:
        v.volume = int32_t(e.value);
        break;
    case SoundCall::Pan:
        v.pan = int32_t(e.value);
        break;
    case SoundCall::Frequency:
        v.frequency = e.value;
        break;
    default:
        break;
    }
    const double gain = attenuation(v.volume);
    // A positive pan quiets the left side only: 1000 gives left 10^-0.5, about 0.32 of the gain,
    // and leaves right at the full gain.
    v.left = gain * attenuation(-std::max(v.pan, 0));
    v.right = gain * attenuation(std::min(v.pan, 0));
}

void SoundMix::mix_voice(Voice& v, float* sum, size_t count) {
    const SoundFormat& f = v.buffer->format;
    const uint32_t frames = v.buffer->bytes / f.block_align;
    if (!frames) {
        v.playing = false;
        return;
    }
    const auto it = memory_contents_.find(v.buffer->memory);
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>& bytes = it == memory_contents_.end() ? none : capture_.contents(it->second).bytes;
    const uint32_t width = f.bits / 8;
    // Sample `k` of `channel` (a mono buffer's one channel on both sides),
    // 0 beyond the bytes the capture kept.
    auto sample = [&](uint32_t k, uint32_t channel) -> float {
        const size_t at = size_t(k) * f.block_align + (f.channels == 2 ? channel * width : 0);
        if (at + width > bytes.size()) return 0;
        if (width == 1) return (int(bytes[at]) - 128) / 128.0f;
        return int16_t(uint16_t(bytes[at] | bytes[at + 1] << 8)) / 32768.0f;
    };
    // A 22050 Hz sound steps 0.5 frame per output frame; at position 1.5 the output is the average
    // of frames 1 and 2.
    const double step = double(v.frequency ? v.frequency : f.rate) / MIX_RATE;
    for (size_t i = 0; i < count && v.playing; ++i) {
        const uint32_t k = uint32_t(v.position);
        const float t = float(v.position - k);
        const uint32_t next = k + 1 < frames ? k + 1 : v.looping ? 0 : k;
        for (uint32_t c = 0; c < MIX_CHANNELS; ++c) {
            const float s = sample(k, c) * (1 - t) + sample(next, c) * t;
            sum[MIX_CHANNELS * i + c] += s * float(c == 0 ? v.left : v.right);
        }
        v.position += step;
        if (v.position >= frames) {
            if (v.looping) {
                // The remainder is taken because one step can pass more than once round a very
                // short loop: with 2 frames, position 5.5 becomes 1.5.
                v.position = fmod(v.position, frames);
            } else {
                v.playing = false;
                v.position = 0;
            }
        }
    }
}

size_t SoundMix::render(int16_t* out, size_t count) {
    const std::vector<SoundEvent>& events = capture_.events();
    size_t written = 0;
    while (written < count && done_ < frames_) {
        while (next_event_ < events.size() && frame_at(events[next_event_].ms) <= done_) apply(events[next_event_++]);
        // The events due by done_ have been applied, so the next one lies later and each pass
        // writes at least one frame. In a long enough run, an event at 10 ms, frame 441, splits a
        // first request for 1,024 frames into 441 and 583.
        uint64_t until = frames_;
        if (next_event_ < events.size()) until = std::min(until, frame_at(events[next_event_].ms));
        const size_t n = size_t(std::min<uint64_t>(count - written, until - done_));
        sum_.assign(n * MIX_CHANNELS, 0.0f);
        for (auto& [id, v] : voices_)
            if (v.playing && v.mixed) mix_voice(v, sum_.data(), n);
        int16_t* to = out + written * MIX_CHANNELS;
        // Clipping waits until the voices are summed: two at 0.75 make 1.5, which scales to 49152
        // and is held at 32767.
        for (size_t i = 0; i < n * MIX_CHANNELS; ++i)
            to[i] = int16_t(std::clamp(lrintf(sum_[i] * 32768.0f), -32768L, 32767L));
        written += n;
        done_ += n;
    }
    return written;
}

}  // namespace panelhost
