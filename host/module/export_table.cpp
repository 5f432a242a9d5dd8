/*
 * Checks a module's export directory step by step before anything depends on it, then answers
 * look-ups by name from what was kept. read() checks the record, the module name and the three
 * tables, then walks the names, keeping each with its function index and noting the bytes it
 * covers as a part. find() repeats none of those checks and reads the function table in the image
 * itself, so read() must have succeeded first and the image must outlive this object's use.
 */
#include "module/export_table.h"

#include <string.h>

#include "base/words.h"

namespace panelhost {

namespace {

// IMAGE_EXPORT_DIRECTORY, as the format lays it out.
constexpr size_t RECORD_SIZE = 40;
constexpr size_t MODULE_NAME = 12, FUNCTION_COUNT = 20, NAME_COUNT = 24, FUNCTIONS = 28, NAMES = 32, ORDINALS = 36;

// Empty when `count` entries of `entry` bytes at image offset `rva` lie in
// one readable section; checked against the section's room before the
// product is formed, so that no count overflows it.
std::string check_table(const ModuleImage& image, const char* what, uint32_t rva, uint32_t count, size_t entry) {
    // An empty table passes whatever its rva, since nothing will be read from it.
    if (!count) return {};
    const uint8_t* p = image.at(rva);
    // The start is checked alone first, before its section is looked up and dereferenced.
    if (std::string why = image.check(p, 1, ModuleImage::READ); !why.empty()) return std::string(what) + " " + why;
    const ModuleImage::Section* s = image.section_of(p);
    const size_t room = (s->end - reinterpret_cast<uintptr_t>(p)) / entry;
    // With 0x100 bytes left in the section and 4-byte entries, room is 64. A count of 0x40000001
    // stops here; multiplied by 4 in 32 bits it would wrap to 4 and look small enough below.
    if (count > room)
        return std::string(what) + " " + image.address(p) + " has " + std::to_string(count) +
               " entries, more than section " + s->name + " has room for (" + std::to_string(room) + ")";
    if (std::string why = image.check(p, count * entry, ModuleImage::READ); !why.empty())
        return std::string(what) + " " + why;
    return {};
}

}  // namespace

std::string ExportTable::read(const ModuleImage& image) {
    // Results of an earlier read are dropped first, so after a module without exports find() gives
    // null for every name.
    image_ = &image;
    directory_ = image.directory(ModuleImage::EXPORTS);
    functions_ = nullptr;
    names_.clear();
    parts_.clear();
    if (!directory_.rva) return {};
    const uint8_t* record = image.at(directory_.rva);
    if (std::string why = image.check(record, RECORD_SIZE, ModuleImage::READ); !why.empty())
        return "the export directory " + why;
    size_t length = 0;
    if (std::string why = image.check_string(image.at(u32(record + MODULE_NAME)), MAX_EXPORT_NAME, length);
        !why.empty())
        return "the export directory's module name " + why;

    const uint32_t function_count = u32(record + FUNCTION_COUNT), name_count = u32(record + NAME_COUNT);
    const uint32_t functions = u32(record + FUNCTIONS), names = u32(record + NAMES), ordinals = u32(record + ORDINALS);
    if (std::string why = check_table(image, "the export directory's function table", functions, function_count, 4);
        !why.empty())
        return why;
    if (std::string why = check_table(image, "the export directory's name pointer table", names, name_count, 4);
        !why.empty())
        return why;
    if (std::string why = check_table(image, "the export directory's ordinal table", ordinals, name_count, 2);
        !why.empty())
        return why;

    functions_ = image.at(functions);
    parts_ = {{record, RECORD_SIZE, "the export directory"},
              {image.at(u32(record + MODULE_NAME)), length + 1, "the export directory's module name"},
              {functions_, 4 * size_t(function_count), "the export directory's function table"},
              {image.at(names), 4 * size_t(name_count), "the export directory's name pointer table"},
              {image.at(ordinals), 2 * size_t(name_count), "the export directory's ordinal table"}};
    // name_count has passed the room check by now, so a section's size bounds this allocation.
    names_.reserve(name_count);
    for (uint32_t i = 0; i < name_count; ++i) {
        const std::string which = "export name " + std::to_string(i);
        const char* text = reinterpret_cast<const char*>(image.at(u32(image.at(names) + 4 * i)));
        if (std::string why = image.check_string(text, MAX_EXPORT_NAME, length); !why.empty())
            return which + " " + why;
        const uint32_t ordinal = u16(image.at(ordinals) + 2 * i);
        // The value indexes the function table directly, with no ordinal base involved. find()
        // uses it unchecked, so it has to be refused here: with 3 functions, 0 to 2 pass.
        if (ordinal >= function_count)
            return which + " (\"" + std::string(text, length) + "\"): its ordinal index " + std::to_string(ordinal) +
                   " is past the " + std::to_string(function_count) + " functions";
        names_.push_back({std::string(text, length), ordinal});
        parts_.push_back({reinterpret_cast<const uint8_t*>(text), length + 1, which});
    }
    return {};
}

std::string ExportTable::find(const std::string& name, const void*& address) const {
    address = nullptr;
    for (const Name& n : names_) {
        if (n.text != name) continue;
        // For a directory at 0x5000 of size 0x200, 0x51FF counts as forwarded and 0x5200 as an
        // address. Subtracting the start, once rva is known not to be below it, avoids a sum that
        // could wrap.
        const uint32_t rva = u32(functions_ + 4 * n.ordinal);
        // An address inside the export directory is the name of another
        // DLL's export, which the loader would load and follow.
        if (rva >= directory_.rva && rva - directory_.rva < directory_.size) {
            size_t length = 0;
            // A target name that fails its check is only left out of the message; the export is
            // refused either way.
            const std::string why = image_->check_string(image_->at(rva), MAX_EXPORT_NAME, length);
            return "export \"" + name + "\" is forwarded" +
                   (why.empty() ? " to \"" + std::string(reinterpret_cast<const char*>(image_->at(rva)), length) + "\""
                                : std::string()) +
                   "; a gauge's records are its own";
        }
        // A zero entry leaves the address null with an empty result, just as an unknown name does.
        if (rva) address = image_->at(rva);
        return {};
    }
    return {};
}

}  // namespace panelhost
