// A loaded module's image as its own headers describe it, and a map of the
// records found in it: every pointer in a gauge's records is checked against
// these before the host follows it, so a broken module is named, not crashed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace panelhost {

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
    std::string check(const void* p, size_t size, Access need) const;

    bool contains(const void* p, size_t size = 1) const;
    const Section* section_of(const void* p) const;

    uintptr_t base() const { return base_; }
    uintptr_t end() const { return end_; }
    const std::vector<Section>& sections() const { return sections_; }

private:
    uintptr_t base_ = 0, end_ = 0;
    std::vector<Section> sections_;
};

// "0x1000A000"
std::string address_text(const void* p);
std::string address_text(uintptr_t p);

// The records of one gauge and its module, by address range and kind. Two
// records of different kinds may not overlap: a pointer aimed at the wrong
// kind of record shows up as one that lands in a record already known.
class RecordMap {
public:
    enum Kind {
        LINKAGE,
        IMPORT_TABLE,
        GAUGE_HEADER,
        ELEMENT_LIST,
        ELEMENT,
        FAILURE_LIST,
        CALIBRATION,
        MOUSE_LIST,
    };

    // Records [p, p + size) as `label` (e.g. "needle 8192"). Empty, or the
    // label of a record of another kind it overlaps. Records of one kind may
    // share memory (two needles may share a failure list), except elements,
    // which must be the same record or apart.
    std::string add(const void* p, size_t size, Kind kind, const std::string& label);

    // The label of a record of another kind that `p` lies in, or empty.
    std::string other_kind_at(const void* p, Kind kind) const;

    void clear() { records_.clear(); }

private:
    struct Record {
        uintptr_t start, end;
        Kind kind;
        std::string label;
    };
    std::vector<Record> records_;
};

// "an element list", "a calibration table", ...
const char* kind_text(RecordMap::Kind kind);

}  // namespace panelhost
