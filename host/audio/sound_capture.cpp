/*
 * Keeps a record per sound buffer, play counts by upper-cased name, a store of sample bytes
 * without repeats, and a short list of notes. A buffer is entered through add_buffer or
 * add_duplicate first; record, status_queried and write look up the id that returns and ignore an
 * unknown one such as 0. write turns changed bytes into an index into the store and passes it to
 * record as a Contents call, so byte changes and plays sit in one ordered list. That list and the
 * bytes need the history on; the counts are kept either way.
 */
#include "audio/sound_capture.h"

#include <string.h>

#include <algorithm>

#include "base/words.h"

namespace panelhost {

namespace {

constexpr uint16_t PCM = 1;
// DSBFREQUENCY_MIN and the most the gauges' sound layer takes.
constexpr uint32_t MIN_RATE = 100, MAX_RATE = 200000;

// Only narrows the search in write: equal hashes are followed by a comparison of the bytes, so a
// collision cannot merge two sounds.
uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

bool SoundFormat::mixable() const {
    // The limits are tested before the last product, so rate * block_align stays at or below
    // 200,000 * 4 and cannot wrap. For 22050 Hz 16-bit stereo the block align must be 2 * 16 / 8 =
    // 4 and the bytes a second 88,200.
    return given && tag == PCM && (bits == 8 || bits == 16) && (channels == 1 || channels == 2) &&
           block_align == channels * bits / 8 && rate >= MIN_RATE && rate <= MAX_RATE &&
           bytes_per_second == rate * block_align;
}

std::string SoundFormat::text() const {
    if (!given) return "no format";
    const std::string shape = std::to_string(rate) + " Hz " + std::to_string(bits) + "-bit " +
                              (channels == 1   ? std::string("mono")
                               : channels == 2 ? std::string("stereo")
                                               : std::to_string(channels) + " channels");
    if (tag != PCM) return "format tag " + std::to_string(tag) + " (not PCM), " + shape;
    if (mixable()) return "PCM " + shape;
    return "PCM " + shape + ", block align " + std::to_string(block_align) + ", " +
           std::to_string(bytes_per_second) + " bytes a second";
}

std::string SoundBufferRecord::label() const {
    return "buffer " + std::to_string(id) + (name.empty() ? std::string() : " (" + name + ")");
}

const SoundBufferRecord* SoundCapture::buffer(uint32_t id) const {
    const auto it = buffers_.find(id);
    return it == buffers_.end() ? nullptr : &it->second;
}

SoundBufferRecord* SoundCapture::find(uint32_t id) {
    const auto it = buffers_.find(id);
    return it == buffers_.end() ? nullptr : &it->second;
}

uint32_t SoundCapture::add(SoundBufferRecord b) {
    // With the history on, released buffers stay in the map and count towards this limit; without
    // it, record erases them and frees their places. The 0 returned here matches no buffer, since
    // ids start at 1.
    if (buffers_.size() >= MAX_SOUND_BUFFERS) {
        std::string line = "more than ";
        line += std::to_string(MAX_SOUND_BUFFERS);
        line += " sound buffers recorded; the later ones play unrecorded";
        note(line);
        return 0;
    }
    b.id = next_id_++;
    if (caller_) b.gauge = *caller_;
    // emplace leaves an existing count alone, so a second CLICK does not reset the first one's
    // plays; the entry at 0 is what lets made answer before any Play.
    if (!b.name.empty()) plays_.emplace(upper_case(b.name), 0);
    const uint32_t id = b.id;
    buffers_.emplace(id, std::move(b));
    return id;
}

uint32_t SoundCapture::add_buffer(const SoundFormat& format, uint32_t caps, uint32_t bytes,
                                  const void* format_address) {
    SoundBufferRecord b;
    if (name_source && format_address) b.name = name_source(format_address);
    b.memory = next_memory_++;
    b.caps = caps;
    b.bytes = bytes;
    b.format = format;
    return add(std::move(b));
}

uint32_t SoundCapture::add_duplicate(uint32_t original) {
    const SoundBufferRecord* o = find(original);
    if (!o) return 0;
    SoundBufferRecord b;
    b.name = o->name;
    b.duplicate_of = o->id;
    // Sharing the memory number makes a write through either buffer change what both are taken to
    // hold.
    b.memory = o->memory;
    b.caps = o->caps;
    b.bytes = o->bytes;
    b.format = o->format;
    return add(std::move(b));
}

void SoundCapture::record(uint32_t buffer, SoundCall call, uint32_t value) {
    SoundBufferRecord* b = find(buffer);
    if (!b) return;
    if (call == SoundCall::Play) {
        ++b->plays;
        ++all_plays_;
        if (!b->name.empty()) ++plays_[upper_case(b->name)];
    }
    if (call == SoundCall::Released) b->released = true;
    if (call == SoundCall::Volume) b->volume = int32_t(value);
    if (call == SoundCall::Pan) b->pan = int32_t(value);
    if (call == SoundCall::Frequency) b->frequency = value;
    if (history_) {
        if (events_.size() < MAX_SOUND_EVENTS) {
            events_.push_back({now_ms_, updates_, buffer, call, value});
            if (call == SoundCall::Play) {
                // The contents index is fixed at the moment of the Play, so a later write to the
                // same memory does not alter this entry.
                const auto held = memory_contents_.find(b->memory);
                play_log_.push_back({play_log_.size() + 1, buffer, held == memory_contents_.end() ? -1 : int(held->second),
                                     value, b->volume, b->pan, b->frequency, now_ms_});
            }
        } else {
            ++events_dropped_;
            note("more than " + std::to_string(MAX_SOUND_EVENTS) +
                 " sound calls recorded; the later ones are counted but not mixed");
        }
    }
    // Without the history a buffer is forgotten once it is gone.
    if (call == SoundCall::Released && !history_) buffers_.erase(buffer);
}

void SoundCapture::status_queried(uint32_t buffer, uint32_t status) {
    if (SoundBufferRecord* b = find(buffer)) {
        ++b->status_queries;
        b->last_status = status;
    }
}

void SoundCapture::write(uint32_t buffer, Region first, Region second) {
    SoundBufferRecord* b = find(buffer);
    if (!history_ || !b || !b->bytes) return;
    const uint32_t size = b->bytes;
    // The bytes the memory holds now, then the regions over them, as far as
    // the buffer reaches and the room left allows.
    std::vector<uint8_t> bytes;
    const auto current = memory_contents_.find(b->memory);
    if (current != memory_contents_.end()) bytes = contents_[current->second].bytes;
    // Cannot wrap: bytes are added to bytes_kept_ below only when they fit this room.
    const size_t room = MAX_SOUND_BYTES - bytes_kept_;
    // A memory that already has contents keeps at least that much, so rewriting it never shortens
    // it. With 1,000 bytes of room a new 4,000-byte buffer keeps its first 1,000; one whose 4,000
    // bytes are already stored is built in full, and must then match stored contents or be left
    // out below.
    const size_t keep = std::min<size_t>(size, std::max(room, bytes.size()));
    if (keep < size)
        note(buffer, "room", b->label() + " holds " + std::to_string(size) + " bytes; the capture keeps its first " +
                                 std::to_string(keep) + " (at most " + std::to_string(MAX_SOUND_BYTES >> 20) +
                                 " MiB of sound in all), and the mix plays silence after them");
    // Bytes not written yet are filled with silence, which is the midpoint 0x80 for unsigned 8-bit
    // samples and 0 otherwise.
    bytes.resize(keep, b->format.bits == 8 ? 0x80 : 0);
    for (const Region& r : {first, second})
        if (r.bytes && r.offset < keep) memcpy(bytes.data() + r.offset, r.bytes, std::min<size_t>(r.size, keep - r.offset));

    const uint64_t hash = fnv1a(bytes.data(), bytes.size());
    size_t index = contents_.size();
    for (size_t i = 0; i < contents_.size() && index == contents_.size(); ++i)
        if (contents_[i].hash == hash && contents_[i].size == size && contents_[i].bytes == bytes) index = i;
    if (index == contents_.size()) {
        if (bytes.size() > room) {
            note(buffer, "full", "the capture's " + std::to_string(MAX_SOUND_BYTES >> 20) + " MiB of sound are full; " +
                                     b->label() + "'s later contents are left out of the mix");
            return;
        }
        bytes_kept_ += bytes.size();
        contents_.push_back({size, hash, std::move(bytes)});
    }
    // Writing back the same bytes leaves no event, so a gauge that refills its buffer with one
    // sound does not use up the event limit.
    if (current != memory_contents_.end() && current->second == index) return;
    memory_contents_[b->memory] = uint32_t(index);
    record(buffer, SoundCall::Contents, uint32_t(index));
}

void SoundCapture::keep_note(const std::string& key, const std::string& line) {
    if (notes_.size() >= MAX_SOUND_NOTES) return;
    if (std::find(noted_.begin(), noted_.end(), key) != noted_.end()) return;
    noted_.push_back(key);
    // The last free place goes to the closing line: 63 notes are shown as written, and a 64th is
    // replaced by it.
    notes_.push_back(notes_.size() + 1 < MAX_SOUND_NOTES
                         ? line
                         : "more lines about the gauges' sound than " + std::to_string(MAX_SOUND_NOTES) +
                               "; the later ones are not shown");
}

void SoundCapture::note(uint32_t buffer, const char* kind, const std::string& line) {
    const SoundBufferRecord* b = find(buffer);
    const std::string gauge = b && !b->gauge.empty() ? b->gauge : caller_ ? *caller_ : std::string();
    // The key leaves the text out, so a second "room" line about buffer 3 is dropped even when its
    // numbers differ.
    keep_note(std::string(kind) + ":" + std::to_string(buffer),
              (gauge.empty() ? std::string() : "gauge \"" + gauge + "\": ") + line);
}

void SoundCapture::note(const std::string& line) {
    const std::string said = (caller_ ? "gauge \"" + *caller_ + "\": " : std::string()) + line;
    keep_note(said, said);
}

bool SoundCapture::made(const std::string& name) const { return plays_.count(upper_case(name)) != 0; }

uint64_t SoundCapture::plays(const std::string& name) const {
    if (name == "*") return all_plays_;
    const auto it = plays_.find(upper_case(name));
    return it == plays_.end() ? 0 : it->second;
}

size_t SoundCapture::memory_bytes() const {
    // A map node holds its value and about four words of its own.
    constexpr size_t NODE = 4 * sizeof(void*);
    // Capacity rather than size is counted, because grown vectors and strings hold their spare
    // room too.
    size_t n = sizeof *this + events_.capacity() * sizeof(SoundEvent) + play_log_.capacity() * sizeof(SoundPlay) +
               memory_contents_.size() * (NODE + 2 * sizeof(uint32_t));
    for (const auto& [id, b] : buffers_) n += NODE + sizeof b + b.name.capacity() + b.gauge.capacity();
    for (const auto& [name, count] : plays_) n += NODE + sizeof name + name.capacity() + sizeof count;
    for (const SoundContents& c : contents_) n += sizeof c + c.bytes.capacity();
    for (const std::string& s : notes_) n += sizeof s + s.capacity();
    for (const std::string& s : noted_) n += sizeof s + s.capacity();
    return n;
}

}  // namespace panelhost
