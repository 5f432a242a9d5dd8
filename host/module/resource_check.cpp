#include "module/resource_check.h"

#include <stdint.h>
#include <string.h>

#include "base/words.h"

namespace panelhost {

namespace {

// The directory's records, as the image format lays them out: a table is 16
// bytes (two entry counts in its last four) followed by its 8-byte entries;
// an entry is a name word and an offset word, each with its high bit set
// when it is an offset within the directory (a name string, a subtable);
// a data entry is 16 bytes starting with the data's image offset and size.
constexpr uint32_t TABLE_SIZE = 16;
constexpr uint32_t ENTRY_SIZE = 8;
constexpr uint32_t DATA_ENTRY_SIZE = 16;
constexpr uint32_t IN_DIRECTORY = 0x80000000;
constexpr uint32_t BITMAP_TYPE = 2;
constexpr size_t MAX_NAME_SHOWN = 64;


class ResourceWalk {
public:
    explicit ResourceWalk(const ModuleImage& image) : image_(image) {}

    std::string run() {
        const ModuleImage::Directory& resources = image_.directory(ModuleImage::RESOURCES);
        if (!resources.rva && !resources.size) return {};
        const uint8_t* start = image_.at(resources.rva);
        if (std::string why = image_.check(start, resources.size, ModuleImage::READ); !why.empty())
            return "the resource directory " + why;
        directory_ = start;
        size_ = resources.size;
        return table(0, 0, "the resource directory");
    }

    uint64_t payload() const { return payload_; }  // the data's sizes, added up

private:
    // Bytes [offset, offset + size) of the directory, null unless wholly inside it.
    const uint8_t* at(uint32_t offset, size_t size) const {
        if (offset > size_ || size > size_ - offset) return nullptr;
        return directory_ + offset;
    }

    std::string past_the_end(const std::string& what, uint32_t offset) const {
        return what + " at offset " + hex(offset) + " runs past the end of the resource directory (" + hex(size_) +
               " bytes)";
    }

    // Levels: 0 the types, 1 the resources of a type, 2 their languages.
    std::string table(uint32_t offset, int level, const std::string& path) {
        const uint8_t* head = at(offset, TABLE_SIZE);
        if (!head) return past_the_end(path + ": its table", offset);
        const uint32_t count = u16(head + 12) + u16(head + 14);
        const uint8_t* entries = at(offset + TABLE_SIZE, size_t(count) * ENTRY_SIZE);
        if (!entries) return past_the_end(path + ": its table of " + std::to_string(count) + " entries", offset);
        for (uint32_t i = 0; i < count; ++i) {
            if (++entries_seen_ > MAX_RESOURCE_ENTRIES)
                return "the resource directory has more than " + std::to_string(MAX_RESOURCE_ENTRIES) + " entries";
            const uint8_t* entry = entries + size_t(i) * ENTRY_SIZE;
            std::string name;
            if (std::string why = entry_name(u32(entry), level, path, name); !why.empty()) return why;
            const std::string here = (level == 0 ? std::string("resource") : path) + " " + name;
            // The system's look-up reads three levels and ignores the high bit
            // of the offset; so does the walk.
            const uint32_t target = u32(entry + 4) & ~IN_DIRECTORY;
            std::string why = level < 2 ? table(target, level + 1, here) : data(target, here);
            if (!why.empty()) return why;
        }
        return {};
    }

    std::string entry_name(uint32_t word, int level, const std::string& path, std::string& name) const {
        if (!(word & IN_DIRECTORY)) {
            const uint32_t id = word & 0xFFFF;
            if (level == 0 && id == BITMAP_TYPE)
                name = "bitmap";
            else if (level == 2)
                name.append("(language ").append(std::to_string(id)).append(")");
            else
                name = std::to_string(id);
            return {};
        }
        const uint32_t offset = word & ~IN_DIRECTORY;
        const uint8_t* length = at(offset, 2);
        const uint8_t* text = length ? at(offset + 2, size_t(u16(length)) * 2) : nullptr;
        if (!text) return past_the_end(path + ": the name of entry", offset);
        name = "\"";
        for (uint32_t i = 0; i < u16(length) && i < MAX_NAME_SHOWN; ++i) {
            const uint32_t c = u16(text + 2 * i);
            name += c >= 0x20 && c < 0x7F ? char(c) : '?';
        }
        name += u16(length) > MAX_NAME_SHOWN ? "...\"" : "\"";
        return {};
    }

    std::string data(uint32_t offset, const std::string& path) {
        const uint8_t* entry = at(offset, DATA_ENTRY_SIZE);
        if (!entry) return past_the_end(path + ": its data entry", offset);
        const uint32_t size = u32(entry + 4);
        const void* bytes = reinterpret_cast<const void*>(image_.base() + u32(entry));
        if (std::string why = image_.check(bytes, size ? size : 1, ModuleImage::READ); !why.empty())
            return path + ": its data " + why;
        payload_ += size;
        return {};
    }

    const ModuleImage& image_;
    const uint8_t* directory_ = nullptr;
    uint32_t size_ = 0;
    size_t entries_seen_ = 0;
    uint64_t payload_ = 0;
};

}  // namespace

std::string check_resources(const ModuleImage& image, uint64_t* payload) {
    ResourceWalk walk(image);
    std::string why = walk.run();
    if (payload) *payload = walk.payload();
    return why;
}

}  // namespace panelhost
