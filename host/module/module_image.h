// A module's image as its own headers describe it: every pointer in a
// gauge's records is checked against it before the host follows it, so a
// broken module is named, not crashed. The image is the one the loader
// mapped, or before loading a private copy laid out as the loader would map
// it (module/file_image.h), so that what the loader follows can be checked
// first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace panelhost {

class ProtectionSnapshot;

class ModuleImage {
public:
    enum Access { READ, WRITE, EXECUTE };

    struct Section {
        std::string name;
        uintptr_t start = 0, end = 0;  // the section's virtual size, not its page-rounded mapping
        bool read = false, write = false, execute = false;
    };

    // The data directories of the optional header, in the format's order.
    enum Slot {
        EXPORTS, IMPORTS, RESOURCES, EXCEPTIONS, CERTIFICATES, RELOCATIONS, DEBUG, ARCHITECTURE, GLOBAL_POINTER,
        TLS, LOAD_CONFIGURATION, BOUND_IMPORTS, IMPORT_ADDRESSES, DELAY_IMPORTS, CLR, RESERVED, SLOTS
    };
    struct Directory {
        uint32_t rva = 0, size = 0;  // rva 0: the image has none
    };

    // Reads the mapped headers at `base` (a module handle). Empty or why not.
    std::string read(const void* base);

    // The same for a private copy at `copy` of the file as the loader would
    // map it: addresses in messages are shown where the file's preferred base
    // puts them, and only the sections' flags say what may be read, written
    // or run, since the copy's own memory is all read-write.
    std::string read_copy(const void* copy);

    // Empty when [p, p + size) lies wholly inside one section whose rights
    // include `need`; otherwise why not, starting with the address, e.g.
    // "0x20000000 is outside the module's image (0x10000000 to 0x10025000)".
    // The memory's protection is asked through `snapshot` when given.
    std::string check(const void* p, size_t size, Access need, ProtectionSnapshot* snapshot = nullptr) const;

    // Empty when a string starts at `p` and ends, its NUL included, inside
    // p's readable section and within `max` characters; `length` is then its
    // length. Otherwise why not, starting with the address as check() does.
    std::string check_string(const void* p, size_t max, size_t& length) const;

    bool contains(const void* p, size_t size = 1) const;
    const Section* section_of(const void* p) const;

    uintptr_t base() const { return base_; }
    uintptr_t end() const { return end_; }
    const std::vector<Section>& sections() const { return sections_; }
    uint32_t headers_size() const { return headers_size_; }

    const Directory& directory(Slot slot) const { return directories_[slot]; }

    // The bytes at image offset `rva` (not checked: check() them first).
    const uint8_t* at(uint32_t rva) const { return reinterpret_cast<const uint8_t*>(base_ + rva); }
    // Where an address the image holds (a pointer the loader relocates with
    // it, at the base its headers were last fixed for) is in this image.
    const uint8_t* pointer(uint32_t address) const {
        return reinterpret_cast<const uint8_t*>(base_ + (address - shown_base_));
    }
    // An address in this image as messages show it.
    std::string address(const void* p) const;

private:
    std::string read_headers(const void* base);

    uintptr_t base_ = 0, end_ = 0;
    uintptr_t shown_base_ = 0;  // base_ for the mapped image, the preferred base for a copy
    bool mapped_ = true;
    uint32_t headers_size_ = 0;
    Directory directories_[SLOTS];
    std::vector<Section> sections_;
};

// Whether the memory's protection allows `need` on [p, p + size) (for code,
// on its first byte), whatever section, if any, it lies in.
bool protection_allows(const void* p, size_t size, ModuleImage::Access need, ProtectionSnapshot* snapshot = nullptr);

}  // namespace panelhost
