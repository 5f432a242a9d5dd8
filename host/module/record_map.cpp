/*
 * Keeps one gauge's records as half-open ranges in a list that both functions scan in order of
 * adding, so the earliest conflicting record is named.
 */
#include "module/record_map.h"

namespace panelhost {

std::string RecordMap::add(const void* p, size_t size, Kind kind, const std::string& label) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = start + size;
    for (const Record& r : records_) {
        if (end <= r.start || start >= r.end) continue;
        if (r.kind != kind) return r.label;
        // With an element at [100, 140), the same range may be added again, but [120, 160) is
        // refused.
        if (kind == ELEMENT && (r.start != start || r.end != end)) return r.label;
    }
    records_.push_back(Record{start, end, kind, label});
    return {};
}

std::string RecordMap::other_kind_at(const void* p, Kind kind) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    for (const Record& r : records_)
        if (at >= r.start && at < r.end && r.kind != kind) return r.label;
    return {};
}

}  // namespace panelhost
