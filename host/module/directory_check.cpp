#include "module/directory_check.h"

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "base/words.h"
#include "module/export_table.h"
#include "module/loader_calls.h"

namespace panelhost {

namespace {

const char* const DIRECTORY_NAMES[ModuleImage::SLOTS] = {
    "export", "import", "resource", "exception", "certificate", "relocation", "debug", "architecture",
    "global pointer", "TLS", "load configuration", "bound import", "import address table", "delay import", "CLR",
    "reserved",
};

std::string directory_name(ModuleImage::Slot slot) {
    return slot == ModuleImage::CERTIFICATES ? "the certificate table"
                                             : std::string("the ") + DIRECTORY_NAMES[slot] + " directory";
}

// Parts of the image the loader reads, by name, and which of them a range
// overlaps: the import tables and names, the resource directory and the
// relocation blocks, which it reads after relocating and which hold no
// addresses to relocate; and, apart, the export tables and names and the TLS
// directory and callback list.
class LoaderReads {
public:
    void add(const ModuleImage& image, const uint8_t* p, size_t size, std::string what) {
        if (!size) return;
        const uint32_t rva = uint32_t(p - image.at(0));
        ranges_.push_back({rva, uint64_t(rva) + size, std::move(what)});
        sorted_ = false;
    }

    // The name of a range [p, p + size) overlaps, or null.
    const std::string* overlapping(const ModuleImage& image, const uint8_t* p, size_t size) {
        if (!sorted_) sort();
        const uint64_t start = uint32_t(p - image.at(0)), end = start + size;
        // The ranges that start before `end`; the first of them whose end,
        // or an earlier one's, passes `start` is one that overlaps.
        const size_t before = std::lower_bound(ranges_.begin(), ranges_.end(), end,
                                               [](const Range& r, uint64_t e) { return r.start < e; }) -
                              ranges_.begin();
        const size_t first = std::upper_bound(furthest_.begin(), furthest_.begin() + before, start) - furthest_.begin();
        return first < before ? &ranges_[first].what : nullptr;
    }

private:
    struct Range {
        uint64_t start, end;
        std::string what;
    };
    void sort() {
        std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        furthest_.resize(ranges_.size());
        uint64_t furthest = 0;
        for (size_t i = 0; i < ranges_.size(); ++i) furthest_[i] = furthest = std::max(furthest, ranges_[i].end);
        sorted_ = true;
    }
    std::vector<Range> ranges_;
    std::vector<uint64_t> furthest_;  // the furthest end of ranges_[0..i]
    bool sorted_ = true;
};

// Names the loader reads (DLL names, imported names) are at most this long.
constexpr size_t MAX_NAME = 4096;
constexpr uint32_t BY_ORDINAL = 0x80000000;

// The directories as the optional header places them: inside the image and
// inside one readable section. The certificate table is a file offset, not
// part of the image; bound imports sit in the headers by custom.
std::string check_placement(const ModuleImage& image, uint64_t file_size, LoaderReads& reads) {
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
        if (which == ModuleImage::RESOURCES || which == ModuleImage::RELOCATIONS)
            reads.add(image, image.at(d.rva), d.size, name);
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

// An address table the loader fills, and whose import it is.
struct ImportWrite {
    const uint8_t* at;
    size_t size;
    std::string descriptor;  // "import descriptor 1 (\"KERNEL32.dll\")"
    bool own_lookup;         // the table is its own lookup table: the loader reads its names' addresses there
};

// What an import entry asks for: an ordinal, or a name.
struct ImportEntry {
    const std::string& which;  // "import descriptor 1 (\"KERNEL32.dll\") entry 0"
    const char* dll;
    bool by_ordinal;
    uint32_t ordinal;
    const char* name;
};

// The loader's walk of the import descriptors, every step checked, what it
// reads and writes noted, and `visit` called for each entry of a lookup table
// that is not its address table. A table that is its own lookup table is
// walked only while `filled` is false: once the loader has filled it, it
// holds addresses. The DLLs the descriptors name go into `dlls` when given.
std::string walk_imports(const ModuleImage& image, bool filled, LoaderReads& reads, std::vector<ImportWrite>& writes,
                         const std::function<std::string(const ImportEntry&)>& visit,
                         std::vector<std::string>* dlls = nullptr) {
    const ModuleImage::Directory& d = image.directory(ModuleImage::IMPORTS);
    if (!d.rva) return {};
    for (uint32_t i = 0;; ++i) {
        const std::string which = "import descriptor " + std::to_string(i);
        const uint8_t* descriptor = image.at(d.rva + i * DESCRIPTOR_SIZE);
        if (std::string why = image.check(descriptor, DESCRIPTOR_SIZE, ModuleImage::READ); !why.empty())
            return which + " " + why;
        reads.add(image, descriptor, DESCRIPTOR_SIZE, which);
        const uint32_t name = u32(descriptor + DLL_NAME), addresses = u32(descriptor + ADDRESSES);
        if (!name || !addresses) return {};
        size_t length = 0;
        const char* dll = reinterpret_cast<const char*>(image.at(name));
        if (std::string why = image.check_string(dll, MAX_NAME, length); !why.empty())
            return which + ": its DLL name " + why;
        if (dlls) dlls->emplace_back(dll, length);
        const std::string named = which + " (\"" + std::string(dll, length) + "\")";
        reads.add(image, image.at(name), length + 1, named + "'s DLL name");
        const uint32_t lookup = u32(descriptor + LOOKUP) ? u32(descriptor + LOOKUP) : addresses;
        if (filled && lookup == addresses) continue;
        uint32_t count = 0;
        if (std::string why = check_zero_ended(image, image.at(lookup), named + ": its lookup table", count);
            !why.empty())
            return why;
        // The loader writes one address for each entry of the lookup table;
        // a table that is its own lookup table is read entry by entry as it
        // is written.
        if (std::string why = image.check(image.at(addresses), 4 * (count ? count : 1), ModuleImage::READ);
            !why.empty())
            return named + ": its address table " + why;
        if (lookup != addresses) reads.add(image, image.at(lookup), 4 * (count + 1), named + "'s lookup table");
        writes.push_back({image.at(addresses), 4 * size_t(count), named, lookup == addresses});
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t entry = u32(image.at(lookup) + 4 * j);
            const std::string at_entry = named + " entry " + std::to_string(j);
            const char* imported = nullptr;
            if (!(entry & BY_ORDINAL)) {
                // A hint word, then the name.
                const std::string hint_name = at_entry + ": its hint and name ";
                if (std::string why = image.check(image.at(entry), 2, ModuleImage::READ); !why.empty())
                    return hint_name + why;
                imported = reinterpret_cast<const char*>(image.at(entry + 2));
                if (std::string why = image.check_string(imported, MAX_NAME, length); !why.empty())
                    return hint_name + why;
                reads.add(image, image.at(entry), 2 + length + 1, at_entry + "'s name");
            }
            if (std::string why = visit({at_entry, dll, imported == nullptr, entry & 0xFFFF, imported}); !why.empty())
                return why;
        }
    }
}

// IMAGE_TLS_DIRECTORY32: the template's start and end, the index's address,
// the callback list, as addresses at the image's base, then the size of the
// zero fill and the characteristics. The loader copies the template, writes
// the index and calls every callback.
constexpr size_t TLS_RECORD_SIZE = 24, TLS_ADDRESSES = 16;

// What check_tls() found: where the loader writes the index, and what it reads.
struct TlsParts {
    const uint8_t* record = nullptr;  // null: no TLS directory
    const uint8_t* index = nullptr;
    LoaderReads tables;  // the record and the callback list
};

std::string check_tls(const ModuleImage& image, TlsParts& parts) {
    const ModuleImage::Directory& d = image.directory(ModuleImage::TLS);
    if (!d.rva) return {};
    const uint8_t* record = image.at(d.rva);
    if (std::string why = image.check(record, TLS_RECORD_SIZE, ModuleImage::READ); !why.empty())
        return "the TLS directory " + why;
    parts.record = record;
    parts.tables.add(image, record, TLS_RECORD_SIZE, "the TLS directory");
    const uint32_t start = u32(record), end = u32(record + 4), index = u32(record + 8), callbacks = u32(record + 12);
    if (end < start)
        return "the TLS directory's template ends (" + hex(end) + ") before it starts (" + hex(start) + ")";
    if (end > start)
        if (std::string why = image.check(image.pointer(start), end - start, ModuleImage::READ); !why.empty())
            return "the TLS directory's template " + why;
    if (std::string why = image.check(image.pointer(index), 4, ModuleImage::WRITE); !why.empty())
        return "the TLS directory's index address " + why;
    parts.index = image.pointer(index);
    if (!callbacks) return {};
    uint32_t count = 0;
    const uint8_t* list = image.pointer(callbacks);
    if (std::string why = check_zero_ended(image, list, "the TLS directory's callback list", count); !why.empty())
        return why;
    parts.tables.add(image, list, 4 * size_t(count + 1), "the TLS directory's callback list");
    if (count > MAX_TLS_CALLBACKS)
        return "the TLS directory's callback list " + image.address(list) + " holds " + std::to_string(count) +
               " callbacks; the host takes at most " + std::to_string(MAX_TLS_CALLBACKS);
    for (uint32_t i = 0; i < count; ++i)
        if (std::string why = image.check(image.pointer(u32(list + 4 * i)), 1, ModuleImage::EXECUTE); !why.empty())
            return "TLS callback " + std::to_string(i) + " " + why;
    return {};
}

// IMAGE_BASE_RELOCATION blocks: a page's image offset and the block's size,
// then 2-byte entries, a type in the top 4 bits and an offset in the page.
// The loader applies them when the module cannot have its preferred base,
// and stops at a block of size 0.
// Each target must lie in a section, be moved once, and lie in no table the
// loader reads after relocating (`reads`: import tables and names, the
// resource directory, the relocation blocks) nor in any other part that
// holds no address (`fixed`: the export tables and names, the TLS
// directory's sizes, an address table that is its own lookup table).
std::string check_relocations(const ModuleImage& image, LoaderReads& reads, LoaderReads& fixed) {
    const ModuleImage::Directory& d = image.directory(ModuleImage::RELOCATIONS);
    if (!d.rva || !d.size) return {};
    constexpr uint32_t HEADER = 8;
    // Every target so far, by its image offset: where it ends, and whose it is.
    struct Moved {
        uint32_t end;
        uint32_t block, entry;
    };
    std::map<uint32_t, Moved> moved;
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
            const std::string at_entry = which + " entry " + std::to_string(i) + ": its target ";
            // The loader makes the sections writable while it relocates,
            // not the headers.
            if (std::string why = image.check(target, width, ModuleImage::READ); !why.empty()) return at_entry + why;
            if (const std::string* read = reads.overlapping(image, target, width))
                return at_entry + image.address(target) + " lies in " + *read +
                       ", which the loader reads after relocating";
            if (const std::string* part = fixed.overlapping(image, target, width))
                return at_entry + image.address(target) + " lies in " + *part + ", which holds no address to move";
            // Moved twice, an address is off by the move: the next target
            // at or after this one, or the last before it, may overlap.
            const uint32_t start = uint32_t(target - image.at(0)), end = start + uint32_t(width);
            auto next = moved.lower_bound(start);
            auto clash = next != moved.end() && next->first < end ? next : moved.end();
            if (clash == moved.end() && next != moved.begin() && std::prev(next)->second.end > start)
                clash = std::prev(next);
            if (clash != moved.end())
                return at_entry + image.address(target) + " is also the target of relocation block " +
                       std::to_string(clash->second.block) + " entry " + std::to_string(clash->second.entry) +
                       ": the loader would move it twice";
            moved.emplace(start, Moved{end, block, i});
        }
        offset += size;
    }
    return {};
}

}  // namespace

std::string check_directories(const ModuleImage& image, uint64_t file_size) {
    LoaderReads reads;
    if (std::string why = check_placement(image, file_size, reads); !why.empty()) return why;
    ExportTable exports;
    if (std::string why = exports.read(image); !why.empty()) return why;
    LoaderReads export_tables;
    for (const ExportTable::Part& p : exports.parts()) export_tables.add(image, p.at, p.size, p.what);
    std::vector<ImportWrite> writes;
    if (std::string why = walk_imports(image, false, reads, writes, [](const ImportEntry&) { return std::string(); });
        !why.empty())
        return why;
    TlsParts tls;
    if (std::string why = check_tls(image, tls); !why.empty()) return why;

    // What the loader writes, the address tables and the TLS index, over
    // what it reads.
    LoaderReads* const read_by_the_loader[] = {&reads, &export_tables, &tls.tables};
    auto read_over = [&](const uint8_t* p, size_t size) -> const std::string* {
        for (LoaderReads* r : read_by_the_loader)
            if (const std::string* what = r->overlapping(image, p, size)) return what;
        return nullptr;
    };
    LoaderReads address_tables;
    for (const ImportWrite& w : writes) {
        if (const std::string* read = read_over(w.at, w.size))
            return w.descriptor + ": its address table " + image.address(w.at) + " (" + std::to_string(w.size) +
                   " bytes) overlaps " + *read + ", which the loader reads";
        address_tables.add(image, w.at, w.size, w.descriptor + "'s address table");
    }
    if (tls.index) {
        const std::string* on = read_over(tls.index, 4);
        if (!on) on = address_tables.overlapping(image, tls.index, 4);
        if (on)
            return "the TLS directory's index address " + image.address(tls.index) + " lies in " + *on +
                   ": the loader writes the index there";
    }

    LoaderReads fixed = export_tables;
    if (tls.record)
        fixed.add(image, tls.record + TLS_ADDRESSES, TLS_RECORD_SIZE - TLS_ADDRESSES, "the TLS directory's sizes");
    for (const ImportWrite& w : writes)
        if (w.own_lookup) fixed.add(image, w.at, w.size + 4, w.descriptor + "'s lookup table");
    return check_relocations(image, reads, fixed);
}

}  // namespace panelhost

namespace panelhost {

std::string check_imports_resolved(const ModuleImage& image) {
    LoaderReads reads;
    std::vector<ImportWrite> writes;
    return walk_imports(image, true, reads, writes, [](const ImportEntry& e) -> std::string {
        // The loader has loaded every DLL the module names by now.
        HMODULE dll = GetModuleHandleA(e.dll);
        const char* wanted = e.by_ordinal ? MAKEINTRESOURCEA(e.ordinal) : e.name;
        if (dll && GetProcAddress(dll, wanted)) return {};
        std::string why = e.which + ": ";
        if (e.by_ordinal)
            why.append("ordinal ").append(std::to_string(e.ordinal));
        else
            why.append("\"").append(e.name).append("\"");
        return why.append(" is not exported by ").append(e.dll).append(", so Windows would not load the module");
    });
}

std::vector<std::string> imported_dlls(const ModuleImage& image, std::string& error) {
    LoaderReads reads;
    std::vector<ImportWrite> writes;
    std::vector<std::string> dlls;
    error = walk_imports(image, true, reads, writes, [](const ImportEntry&) { return std::string(); }, &dlls);
    return dlls;
}

}  // namespace panelhost
