// What the gauges played through DirectSound, as the recording wrappers
// (audio/recording_dsound.h) saw it: every buffer made, with its format, and
// how often it played; with the history kept (keep_history(), for a mix:
// audio/sound_mix.h), also the bytes written into each buffer and every call
// that starts, stops or shapes a sound, placed on the run's clock (the updates
// run so far at the rate, and the waits).
//
// Without the history a run of any length stays flat in memory: only the
// buffers alive and a count of plays by name are kept. With it, the capture
// is bounded whatever the gauges do: at most MAX_SOUND_BUFFERS buffers
// recorded (later ones are handed to the gauge unrecorded), MAX_SOUND_EVENTS
// calls (later ones counted, not kept) and MAX_SOUND_BYTES of sample bytes
// (contents beyond them left out); and always at most MAX_SOUND_NOTES lines
// about what went wrong.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace panelhost {

inline constexpr size_t MAX_SOUND_BUFFERS = 4096;
inline constexpr size_t MAX_SOUND_EVENTS = 131072;
inline constexpr size_t MAX_SOUND_BYTES = size_t(16) << 20;
inline constexpr size_t MAX_SOUND_NOTES = 64;

// A buffer's WAVEFORMATEX as it was handed to CreateSoundBuffer.
struct SoundFormat {
    bool given = false;  // a format was passed and could be read
    uint16_t tag = 0, channels = 0, block_align = 0, bits = 0;
    uint32_t rate = 0, bytes_per_second = 0;

    // What the gauges' sound layer plays and the mix mixes: PCM of 8 or 16
    // bits, one or two channels, 100 to 200,000 frames a second, block align
    // and bytes a second that agree with them.
    bool mixable() const;
    // "PCM 22050 Hz 8-bit mono", or what is wrong with it.
    std::string text() const;
};

enum class SoundCall : uint8_t {
    Play,       // value: the play flags
    Stop,
    Position,   // SetCurrentPosition: value the byte offset
    Volume,     // value: hundredths of a decibel, signed
    Pan,        // value: signed
    Frequency,  // value: Hz, 0 the format's own
    Contents,   // the buffer's bytes changed: value the contents' index
    Restore,
    Released,   // the last reference went
};

// One call DirectSound accepted, on the run's clock.
struct SoundEvent {
    double ms;        // the run's clock when it came
    uint32_t update;  // updates run before it
    uint32_t buffer;  // the buffer's id
    SoundCall call;
    uint32_t value;
};

// One recorded buffer. Duplicates share their original's memory.
struct SoundBufferRecord {
    uint32_t id = 0;             // 1, 2, ... in the order they were made
    std::string name;            // the WAVE resource its format lies in ("CLICK"), or empty
    std::string gauge;           // the gauge whose callback made it, or empty
    uint32_t duplicate_of = 0;   // the original's id; 0 for a buffer made by CreateSoundBuffer
    uint32_t memory = 0;         // its sample memory, shared with duplicates
    uint32_t caps = 0;           // DSBCAPS_* of its description
    uint32_t bytes = 0;          // its size
    SoundFormat format;
    uint64_t plays = 0;          // Play calls DirectSound accepted
    uint64_t status_queries = 0;
    uint32_t last_status = 0;    // what the last GetStatus answered
    int32_t volume = 0, pan = 0;  // as last set, in hundredths of a decibel
    uint32_t frequency = 0;       // as last set, 0: its format's rate
    bool released = false;        // its last reference is gone

    // "buffer 1 (CLICK)".
    std::string label() const;
};

// A Play as it came, with what the buffer held and how it was set to sound
// then: what the live page plays.
struct SoundPlay {
    uint64_t serial;   // 1, 2, ... in the order they came
    uint32_t buffer;
    int contents;      // the contents it played (an index), -1 for none kept
    uint32_t flags;    // the play flags
    int32_t volume, pan;
    uint32_t frequency;
    double ms;
};

// A memory's contents at one time: the first bytes.size() of its `size`
// (all of them unless the capture ran out of room). Memories that hold the
// same bytes share one.
struct SoundContents {
    uint32_t size = 0;
    uint64_t hash = 0;
    std::vector<uint8_t> bytes;
};

class SoundCapture {
public:
    SoundCapture() = default;
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // Keeps every buffer, call and contents from now on, for a mix.
    void keep_history() { history_ = true; }
    bool keeps_history() const { return history_; }

    // --- the run's clock, advanced by whoever runs the updates ----------------
    void advance_update(double ms) {
        now_ms_ += ms;
        ++updates_;
    }
    void advance(double ms) { now_ms_ += ms; }
    double now_ms() const { return now_ms_; }
    uint32_t updates() const { return updates_; }

    // --- who is playing, for the records and notes -----------------------------
    // The gauge whose callback runs, or null; the name must outlive the call.
    void set_caller(const std::string* gauge_name) { caller_ = gauge_name; }
    const std::string* caller() const { return caller_; }
    // Names a buffer by the resource its format lies in; empty when none.
    std::function<std::string(const void* format)> name_source;

    // --- what the wrappers report ----------------------------------------------
    // A buffer made by CreateSoundBuffer, or a duplicate of `original`: its
    // id, or 0 when no more can be recorded.
    uint32_t add_buffer(const SoundFormat& format, uint32_t caps, uint32_t bytes, const void* format_address);
    uint32_t add_duplicate(uint32_t original);
    void record(uint32_t buffer, SoundCall call, uint32_t value = 0);
    void status_queried(uint32_t buffer, uint32_t status);
    // Bytes written into a buffer as a lock's regions held them at Unlock (or
    // when it played still locked), each at its offset in the buffer.
    struct Region {
        uint32_t offset;
        const uint8_t* bytes;
        uint32_t size;
    };
    void write(uint32_t buffer, Region first, Region second);
    // A line about what a gauge did wrong, once per buffer and kind.
    void note(uint32_t buffer, const char* kind, const std::string& line);
    // A line about what a gauge did wrong, not tied to one buffer, once.
    void note(const std::string& line);

    // --- what the host reads -----------------------------------------------------
    // The buffers recorded: with the history every one, else those alive.
    const std::map<uint32_t, SoundBufferRecord>& buffers() const { return buffers_; }
    const SoundBufferRecord* buffer(uint32_t id) const;
    const std::vector<SoundEvent>& events() const { return events_; }
    // With the history, every Play kept: as many as the calls kept.
    const std::vector<SoundPlay>& play_log() const { return play_log_; }
    size_t contents_count() const { return contents_.size(); }
    const SoundContents& contents(uint32_t index) const { return contents_[index]; }
    const std::vector<std::string>& notes() const { return notes_; }
    uint64_t events_dropped() const { return events_dropped_; }

    // Plays DirectSound accepted on every buffer named `name` (case ignored),
    // or on every buffer for "*", since the capture began.
    uint64_t plays(const std::string& name) const;
    // Whether a buffer of that name was ever made.
    bool made(const std::string& name) const;

    // What the capture holds in memory, roughly, in bytes.
    size_t memory_bytes() const;

private:
    SoundBufferRecord* find(uint32_t id);
    uint32_t add(SoundBufferRecord b);
    void keep_note(const std::string& key, const std::string& line);

    bool history_ = false;
    double now_ms_ = 0;
    uint32_t updates_ = 0;
    const std::string* caller_ = nullptr;
    uint32_t next_id_ = 1;
    uint32_t next_memory_ = 0;
    std::map<uint32_t, SoundBufferRecord> buffers_;
    std::map<std::string, uint64_t> plays_;  // by name, upper-cased
    uint64_t all_plays_ = 0;
    std::vector<SoundEvent> events_;
    std::vector<SoundPlay> play_log_;
    uint64_t events_dropped_ = 0;
    std::deque<SoundContents> contents_;
    std::map<uint32_t, uint32_t> memory_contents_;  // memory -> its current contents
    size_t bytes_kept_ = 0;
    std::vector<std::string> notes_;
    std::vector<std::string> noted_;  // the key of every note made
};

}  // namespace panelhost
