/*
 * Reads the PE headers of a module image into an address range, a section list and directory
 * slots, then judges pointers against them. Either read() or read_copy() must succeed first; both
 * go through read_headers() and differ in the base that messages show and in whether page
 * protection is asked. check() then narrows a pointer from image to section to rights to
 * protection, and check_string() builds on it to bound its scan for the NUL.
 */
#include "module/module_image.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/words.h"
#include "module/memory_check.h"

namespace panelhost {

bool protection_allows(const void* p, size_t size, ModuleImage::Access need, ProtectionSnapshot* snapshot) {
    return need == ModuleImage::WRITE     ? writable(p, size, snapshot)
           : need == ModuleImage::EXECUTE ? executable(p, snapshot)
                                          : readable(p, size, snapshot);
}

std::string ModuleImage::read(const void* base) {
    mapped_ = true;
    if (std::string why = read_headers(base); !why.empty()) return why;
    shown_base_ = base_;
    return {};
}

std::string ModuleImage::read_copy(const void* copy) {
    mapped_ = false;
    if (std::string why = read_headers(copy); !why.empty()) return why;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(at(reinterpret_cast<const IMAGE_DOS_HEADER*>(copy)->e_lfanew));
    // Messages then show where the preferred base would put an address: in a copy at 0x00500000
    // with ImageBase 0x10000000, 0x00501200 is shown as 0x10001200.
    shown_base_ = nt->OptionalHeader.ImageBase;
    return {};
}

std::string ModuleImage::address(const void* p) const {
    return address_text(reinterpret_cast<uintptr_t>(p) - base_ + shown_base_);
}

std::string ModuleImage::read_headers(const void* base) {
    // Cleared first, so that a failed read leaves an empty range, against which check() and
    // contains() refuse every address, even when the object described another image before.
    base_ = end_ = shown_base_ = 0;
    headers_size_ = 0;
    for (Directory& d : directories_) d = {};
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
    // Set only once the DOS header, the NT headers and the section table have proved readable,
    // each before its own fields are used.
    base_ = reinterpret_cast<uintptr_t>(base);
    end_ = base_ + nt->OptionalHeader.SizeOfImage;
    headers_size_ = nt->OptionalHeader.SizeOfHeaders;
    // The loader reads no slot past the count the header gives.
    const unsigned slots = std::min<unsigned>(nt->OptionalHeader.NumberOfRvaAndSizes, SLOTS);
    for (unsigned i = 0; i < slots; ++i)
        directories_[i] = {nt->OptionalHeader.DataDirectory[i].VirtualAddress, nt->OptionalHeader.DataDirectory[i].Size};
    for (unsigned i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = first[i];
        Section section;
        char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
        memcpy(name, s.Name, IMAGE_SIZEOF_SHORT_NAME);
        section.name = name;
        // A virtual size of 0 falls back to the raw size: with a raw size of 0x200 the section
        // spans 0x200 bytes instead of none.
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
    // Compares size with the room left instead of adding it to the address, since that sum could
    // wrap past the top of the address space.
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
    auto shown = [&](uintptr_t a) { return address_text(a - base_ + shown_base_); };
    auto where = [&] { return shown(at); };
    if (!p) return "is null";
    if (at < base_ || at >= end_)
        return where() + " is outside the module's image (" + shown(base_) + " to " + shown(end_) + ")";
    const Section* s = section_of(p);
    if (!s) {
        if (sections_.empty() || at < sections_.front().start) return where() + " is in the module's headers, not in a section";
        return where() + " lies between the module's sections";
    }
    // section_of() guarantees at < s->end, so the subtraction can't wrap. With 16 bytes left in
    // the section a 32-byte record is refused, even if another section follows directly.
    if (size > s->end - at)
        return where() + " (" + std::to_string(size) + " bytes) runs past the end of section " + s->name + " at " +
               shown(s->end);
    if (need == READ && !s->read) return where() + " is in section " + s->name + ", which is not readable";
    if (need == WRITE && !s->write) return where() + " is in section " + s->name + ", which is not writable";
    if (need == EXECUTE && !s->execute) return where() + " is in section " + s->name + ", which is not code";
    // The section's flags are the module's word; in the mapped image the
    // memory's protection is what counts.
    if (mapped_ && !protection_allows(p, size, need, snapshot))
        return where() + " in section " + s->name + " is not mapped for " +
               (need == WRITE ? "writing" : need == EXECUTE ? "running" : "reading");
    return {};
}

}  // namespace panelhost

namespace panelhost {

std::string ModuleImage::check_string(const void* p, size_t max, size_t& length) const {
    // One byte is checked first, so that section_of() can't return null on the next line.
    if (std::string why = check(p, 1, READ); !why.empty()) return why;
    const size_t room = section_of(p)->end - reinterpret_cast<uintptr_t>(p);
    // The extra character is for the NUL: with max 255, up to 256 bytes are scanned, or fewer when
    // the section ends sooner.
    const size_t scanned = std::min(room, max + 1);
    // Pages of one section can differ in protection, so the whole stretch is checked before memchr
    // reads it.
    if (std::string why = check(p, scanned, READ); !why.empty()) return why;
    const void* end = memchr(p, 0, scanned);
    if (!end)
        return address(p) + " is not a string ended within " +
               (scanned == room ? "section " + section_of(p)->name : std::to_string(max) + " characters");
    length = static_cast<const char*>(end) - static_cast<const char*>(p);
    return {};
}

}  // namespace panelhost
