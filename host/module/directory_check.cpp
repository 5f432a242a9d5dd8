#include "module/directory_check.h"

#include <string.h>

#include "base/words.h"
#include "module/export_table.h"

namespace panelhost {

namespace {

uint32_t u32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

const char* const DIRECTORY_NAMES[ModuleImage::SLOTS] = {
    "export", "import", "resource", "exception", "certificate", "relocation", "debug", "architecture",
    "global pointer", "TLS", "load configuration", "bound import", "import address table", "delay import", "CLR",
    "reserved",
};

std::string directory_name(ModuleImage::Slot slot) {
    return slot == ModuleImage::CERTIFICATES ? "the certificate table"
                                             : std::string("the ") + DIRECTORY_NAMES[slot] + " directory";
}

// Names the loader reads (DLL names, imported names) are at most this long.
constexpr size_t MAX_NAME = 4096;
constexpr uint32_t BY_ORDINAL = 0x80000000;

// The directories as the optional header places them: inside the image and
// inside one readable section. The certificate table is a file offset, not
// part of the image; bound imports sit in the headers by custom.
std::string check_placement(const ModuleImage& image, uint64_t file_size) {
    for (int slot = 0; slot < ModuleImage::SLOTS; ++slot) {
        const auto which = ModuleImage::Slot(slot);
        const ModuleImage::Directory& d = image.directory(which);
        if (!d.rva) continue;
        const std::string name = directory_name(which);
        if (which == ModuleImage::CERTIFICATES) {
            if (d.rva > file_size || d.size > file_size - d.rva)
                return name + " at file offset " + hex(d.rva) + " (" + std::to_string(d.size) +
                       " bytes) runs past the end of the file (" + std::to_string(file_size) + " bytes)";
            continue;
        }
        if (which == ModuleImage::BOUND_IMPORTS && d.rva < image.headers_size() &&
            d.size <= image.headers_size() - d.rva)
            continue;
        if (std::string why = image.check(image.at(d.rva), d.size ? d.size : 1, ModuleImage::READ); !why.empty())
            return name + " " + why;
    }
    return {};
}

// A list of 4-byte entries at `p` that ends with a zero one inside its
// section: empty and `count` the entries before the zero, or why not.
std::string check_zero_ended(const ModuleImage& image, const uint8_t* p, const std::string& what, uint32_t& count) {
    if (std::string why = image.check(p, 4, ModuleImage::READ); !why.empty()) return what + " " + why;
    const ModuleImage::Section* s = image.section_of(p);
    const uint32_t room = uint32_t((s->end - reinterpret_cast<uintptr_t>(p)) / 4);
    for (count = 0; count < room; ++count)
        if (!u32(p + 4 * count)) return {};
    return what + " " + image.address(p) + " has no end (a zero entry) within section " + s->name;
}

// IMAGE_IMPORT_DESCRIPTOR: lookup table, time stamp, forwarder chain, DLL
// name, address table. The loader stops at the first whose name or address
// table is zero.
constexpr size_t DESCRIPTOR_SIZE = 20;
constexpr size_t LOOKUP = 0, DLL_NAME = 12, ADDRESSES = 16;

std::string check_imports(const ModuleImage& image) {
    const ModuleImage::Directory& d = image.directory(ModuleImage::IMPORTS);
    if (!d.rva) return {};
    for (uint32_t i = 0;; ++i) {
        const std::string which = "import descriptor " + std::to_string(i);
        const uint8_t* descriptor = image.at(d.rva + i * DESCRIPTOR_SIZE);
        if (std::string why = image.check(descriptor, DESCRIPTOR_SIZE, ModuleImage::READ); !why.empty())
            return which + " " + why;
        const uint32_t name = u32(descriptor + DLL_NAME), addresses = u32(descriptor + ADDRESSES);
        if (!name || !addresses) return {};
        size_t length = 0;
        const char* dll = reinterpret_cast<const char*>(image.at(name));
        if (std::string why = image.check_string(dll, MAX_NAME, length); !why.empty())
            return which + ": its DLL name " + why;
        const std::string named = which + " (\"" + std::string(dll, length) + "\")";
        const uint32_t lookup = u32(descriptor + LOOKUP) ? u32(descriptor + LOOKUP) : addresses;
        uint32_t count = 0;
        if (std::string why = check_zero_ended(image, image.at(lookup), named + ": its lookup table", count);
            !why.empty())
            return why;
        // The loader writes one address for each entry of the lookup table.
        if (std::string why = image.check(image.at(addresses), 4 * (count ? count : 1), ModuleImage::READ);
            !why.empty())
            return named + ": its address table " + why;
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t entry = u32(image.at(lookup) + 4 * j);
            if (entry & BY_ORDINAL) continue;
            // A hint word, then the name.
            const std::string at_entry = named + " entry " + std::to_string(j) + ": its hint and name ";
            if (std::string why = image.check(image.at(entry), 2, ModuleImage::READ); !why.empty())
                return at_entry + why;
            if (std::string why = image.check_string(image.at(entry + 2), MAX_NAME, length); !why.empty())
                return at_entry + why;
        }
    }
}

// IMAGE_TLS_DIRECTORY32: the template's start and end, the index's address,
// the callback list, as addresses at the image's base. The loader copies the
// template, writes the index and calls every callback.
std::string check_tls(const ModuleImage& image) {
    const ModuleImage::Directory& d = image.directory(ModuleImage::TLS);
    if (!d.rva) return {};
    const uint8_t* record = image.at(d.rva);
    constexpr size_t RECORD_SIZE = 24;
    if (std::string why = image.check(record, RECORD_SIZE, ModuleImage::READ); !why.empty())
        return "the TLS directory " + why;
    const uint32_t start = u32(record), end = u32(record + 4), index = u32(record + 8), callbacks = u32(record + 12);
    if (end < start)
        return "the TLS directory's template ends (" + hex(end) + ") before it starts (" + hex(start) + ")";
    if (end > start)
        if (std::string why = image.check(image.pointer(start), end - start, ModuleImage::READ); !why.empty())
            return "the TLS directory's template " + why;
    if (std::string why = image.check(image.pointer(index), 4, ModuleImage::WRITE); !why.empty())
        return "the TLS directory's index address " + why;
    if (!callbacks) return {};
    uint32_t count = 0;
    const uint8_t* list = image.pointer(callbacks);
    if (std::string why = check_zero_ended(image, list, "the TLS directory's callback list", count); !why.empty())
        return why;
    for (uint32_t i = 0; i < count; ++i)
        if (std::string why = image.check(image.pointer(u32(list + 4 * i)), 1, ModuleImage::EXECUTE); !why.empty())
            return "TLS callback " + std::to_string(i) + " " + why;
    return {};
}

// IMAGE_BASE_RELOCATION blocks: a page's image offset and the block's size,
// then 2-byte entries, a type in the top 4 bits and an offset in the page.
// The loader applies them when the module cannot have its preferred base,
// and stops at a block of size 0.
std::string check_relocations(const ModuleImage& image) {
    const ModuleImage::Directory& d = image.directory(ModuleImage::RELOCATIONS);
    if (!d.rva || !d.size) return {};
    constexpr uint32_t HEADER = 8;
    const uint8_t* blocks = image.at(d.rva);
    uint32_t offset = 0;
    for (uint32_t block = 0; d.size - offset >= HEADER; ++block) {
        const uint8_t* at = blocks + offset;
        const uint32_t page = u32(at), size = u32(at + 4);
        if (!size) return {};
        const std::string which = "relocation block " + std::to_string(block) + " (" + image.address(at) + ", " +
                                  std::to_string(size) + " bytes)";
        if (size < HEADER) return which + " is shorter than its header";
        if (size > d.size - offset)
            return which + " runs past the end of the relocation directory (" + std::to_string(d.size) + " bytes)";
        for (uint32_t i = 0; i < (size - HEADER) / 2; ++i) {
            const uint16_t entry = u16(at + HEADER + 2 * i);
            const int type = entry >> 12;
            // 1 and 2: the high or low half of an address; 3: all of it.
            const size_t width = type == 1 || type == 2 ? 2 : type == 3 ? 4 : 0;
            if (!width) continue;
            const uint8_t* target = image.at(page + (entry & 0xFFF));
            if (!image.contains(target, width))
                return which + " entry " + std::to_string(i) + ": its target " + image.address(target) +
                       " is outside the module's image (" + image.address(image.at(0)) + " to " +
                       image.address(reinterpret_cast<const void*>(image.end())) + ")";
        }
        offset += size;
    }
    return {};
}

}  // namespace

std::string check_directories(const ModuleImage& image, uint64_t file_size) {
    if (std::string why = check_placement(image, file_size); !why.empty()) return why;
    ExportTable exports;
    if (std::string why = exports.read(image); !why.empty()) return why;
    if (std::string why = check_imports(image); !why.empty()) return why;
    if (std::string why = check_tls(image); !why.empty()) return why;
    return check_relocations(image);
}

}  // namespace panelhost
