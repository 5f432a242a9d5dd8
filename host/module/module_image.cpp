#include "module/module_image.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "base/words.h"
#include "module/memory_check.h"

namespace panelhost {

bool protection_allows(const void* p, size_t size, ModuleImage::Access need, ProtectionSnapshot* snapshot) {
    return need == ModuleImage::WRITE     ? writable(p, size, snapshot)
           : need == ModuleImage::EXECUTE ? executable(p, snapshot)
                                          : readable(p, size, snapshot);
}

std::string ModuleImage::read(const void* base) {
    base_ = end_ = 0;
    resources_rva_ = resources_size_ = 0;
    sections_.clear();
    auto at = static_cast<const uint8_t*>(base);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at);
    if (!readable(dos, sizeof *dos) || dos->e_magic != IMAGE_DOS_SIGNATURE) return "the mapped image has no MZ header";
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(at + dos->e_lfanew);
    if (!readable(nt, sizeof *nt) || nt->Signature != IMAGE_NT_SIGNATURE)
        return "the mapped image has no PE header";
    auto first = IMAGE_FIRST_SECTION(nt);
    const unsigned count = nt->FileHeader.NumberOfSections;
    if (!readable(first, count * sizeof *first)) return "the mapped image's section table is not readable";
    base_ = reinterpret_cast<uintptr_t>(base);
    end_ = base_ + nt->OptionalHeader.SizeOfImage;
    if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_RESOURCE) {
        const IMAGE_DATA_DIRECTORY& resources = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
        resources_rva_ = resources.VirtualAddress;
        resources_size_ = resources.Size;
    }
    for (unsigned i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = first[i];
        Section section;
        char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
        memcpy(name, s.Name, IMAGE_SIZEOF_SHORT_NAME);
        section.name = name;
        const uint32_t size = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
        section.start = base_ + s.VirtualAddress;
        section.end = section.start + size;
        section.read = s.Characteristics & IMAGE_SCN_MEM_READ;
        section.write = s.Characteristics & IMAGE_SCN_MEM_WRITE;
        section.execute = s.Characteristics & IMAGE_SCN_MEM_EXECUTE;
        sections_.push_back(section);
    }
    return {};
}

bool ModuleImage::contains(const void* p, size_t size) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return at >= base_ && at < end_ && size <= end_ - at;
}

const ModuleImage::Section* ModuleImage::section_of(const void* p) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    for (const Section& s : sections_)
        if (at >= s.start && at < s.end) return &s;
    return nullptr;
}

std::string ModuleImage::check(const void* p, size_t size, Access need, ProtectionSnapshot* snapshot) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    auto where = [&] { return address_text(at); };
    if (!p) return "is null";
    if (at < base_ || at >= end_)
        return where() + " is outside the module's image (" + address_text(base_) + " to " + address_text(end_) + ")";
    const Section* s = section_of(p);
    if (!s) {
        if (sections_.empty() || at < sections_.front().start) return where() + " is in the module's headers, not in a section";
        return where() + " lies between the module's sections";
    }
    if (size > s->end - at)
        return where() + " (" + std::to_string(size) + " bytes) runs past the end of section " + s->name + " at " +
               address_text(s->end);
    if (need == READ && !s->read) return where() + " is in section " + s->name + ", which is not readable";
    if (need == WRITE && !s->write) return where() + " is in section " + s->name + ", which is not writable";
    if (need == EXECUTE && !s->execute) return where() + " is in section " + s->name + ", which is not code";
    // The section's flags are the module's word; the memory's protection is what counts.
    if (!protection_allows(p, size, need, snapshot))
        return where() + " in section " + s->name + " is not mapped for " +
               (need == WRITE ? "writing" : need == EXECUTE ? "running" : "reading");
    return {};
}

}  // namespace panelhost
