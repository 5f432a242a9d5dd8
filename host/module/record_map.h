// The records an install found in a gauge's module.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace panelhost {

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

}  // namespace panelhost
