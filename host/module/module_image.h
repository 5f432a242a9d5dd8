// A loaded module's image as its own headers describe it: every pointer in a
// gauge's records is checked against it before the host follows it, so a
// broken module is named, not crashed.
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

    // Reads the mapped headers at `base` (a module handle). Empty or why not.
    std::string read(const void* base);

    // Empty when [p, p + size) lies wholly inside one section whose rights
    // include `need`; otherwise why not, starting with the address, e.g.
    // "0x20000000 is outside the module's image (0x10000000 to 0x10025000)".
    // The memory's protection is asked through `snapshot` when given.
    std::string check(const void* p, size_t size, Access need, ProtectionSnapshot* snapshot = nullptr) const;

    bool contains(const void* p, size_t size = 1) const;
    const Section* section_of(const void* p) const;

    uintptr_t base() const { return base_; }
    uintptr_t end() const { return end_; }
    const std::vector<Section>& sections() const { return sections_; }

    // The resource directory as the headers place it: image offset and
    // size, both 0 when the module has none.
    uint32_t resources_rva() const { return resources_rva_; }
    uint32_t resources_size() const { return resources_size_; }

private:
    uintptr_t base_ = 0, end_ = 0;
    uint32_t resources_rva_ = 0, resources_size_ = 0;
    std::vector<Section> sections_;
};

// Whether the memory's protection allows `need` on [p, p + size) (for code,
// on its first byte), whatever section, if any, it lies in.
bool protection_allows(const void* p, size_t size, ModuleImage::Access need, ProtectionSnapshot* snapshot = nullptr);

}  // namespace panelhost
