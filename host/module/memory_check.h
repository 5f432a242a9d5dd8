// Whether an address from a gauge's records may be read or written, so that a
// broken record is reported instead of crashing the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace panelhost {

// The protection of the memory regions asked about so far. The checks made at
// one moment (the walk of a gauge's records in one service call) share one,
// so the system is asked once a region rather than once a record; a new
// moment takes a new one, since a module may change its protection between
// calls.
class ProtectionSnapshot {
public:
    // Whether [p, p + n) is committed memory whose protection has one of the
    // `wanted` PAGE_* bits and neither PAGE_GUARD nor PAGE_NOACCESS.
    bool allows(const void* p, size_t n, uint32_t wanted);

private:
    struct Region {
        uintptr_t start, end;  // end is 0 for a region that reaches the top of the address space
        uint32_t state, protect;
    };
    static constexpr int REGIONS = 8;
    Region regions_[REGIONS];
    int count_ = 0;
    int next_ = 0;  // the one to replace when all are taken
};

bool readable(const void* p, size_t n, ProtectionSnapshot* snapshot = nullptr);
bool writable(const void* p, size_t n, ProtectionSnapshot* snapshot = nullptr);
bool executable(const void* p, ProtectionSnapshot* snapshot = nullptr);

// Length of a zero-terminated string of at most `max` characters, or -1 when
// it is unreadable or unterminated within `max`.
long bounded_strlen(const char* s, size_t max);

}  // namespace panelhost
