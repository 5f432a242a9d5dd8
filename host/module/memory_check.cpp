/*
 * Tells from the protection VirtualQuery reports whether memory can be read, written or executed,
 * without touching it to find out. The three predicates share one walk over the regions, which a
 * caller's snapshot remembers between questions; a remembered region is not queried again, so
 * later protection changes go unseen.
 */
#include "module/memory_check.h"

#include <windows.h>

namespace panelhost {

namespace {

constexpr DWORD READ = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD EXECUTE = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD WRITE = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool accessible(const void* p, size_t n, DWORD wanted, ProtectionSnapshot* snapshot) {
    if (snapshot) return snapshot->allows(p, n, wanted);
    ProtectionSnapshot once;
    return once.allows(p, n, wanted);
}

}  // namespace

bool ProtectionSnapshot::allows(const void* p, size_t n, uint32_t wanted) {
    if (!p) return false;
    auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + n;
    // A range that wraps round the address space is refused.
    if (end < at) return false;
    while (at < end) {
        const Region* region = nullptr;
        for (int i = 0; i < count_; ++i) {
            const Region& r = regions_[i];
            if (at >= r.start && (r.end == 0 || at < r.end)) {
                region = &r;
                break;
            }
        }
        if (!region) {
            MEMORY_BASIC_INFORMATION info;
            if (!VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info)) return false;
            const auto start = reinterpret_cast<uintptr_t>(info.BaseAddress);
            // Once the array is full, new regions overwrite old ones in turn.
            Region& slot = count_ < REGIONS ? regions_[count_++] : regions_[next_++ % REGIONS];
            slot = Region{start, start + info.RegionSize, info.State, info.Protect};
            region = &slot;
        }
        // Guard pages carry their flag beside an ordinary protection, so the wanted mask alone
        // would accept them.
        if (region->state != MEM_COMMIT || (region->protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(region->protect & wanted))
            return false;
        // Going on from an end of 0 would restart the walk at the bottom of memory.
        if (region->end == 0) break;  // region reaches the top of the address space
        at = region->end;
    }
    return true;
}

bool readable(const void* p, size_t n, ProtectionSnapshot* snapshot) { return accessible(p, n, READ, snapshot); }
bool writable(const void* p, size_t n, ProtectionSnapshot* snapshot) { return accessible(p, n, WRITE, snapshot); }
bool executable(const void* p, ProtectionSnapshot* snapshot) { return accessible(p, 1, EXECUTE, snapshot); }

long bounded_strlen(const char* s, size_t max) {
    ProtectionSnapshot snapshot;
    // Up to max + 1 bytes are looked at, so with max 4 "abcd" gives 4 and "abcde" gives -1.
    // Checking each byte before reading it lets a string end just before unreadable memory.
    for (size_t i = 0; i <= max; ++i) {
        if (!readable(s + i, 1, &snapshot)) return -1;
        if (s[i] == 0) return long(i);
    }
    return -1;
}

}  // namespace panelhost
