/*
 * Tests protections of this process's own memory by walking the regions VirtualQuery reports. The
 * three predicates differ only in the mask they pass, and the string scan probes each byte through
 * one of them before loading it.
 */
#include "memory_check.h"

#include <windows.h>

#include <stdint.h>

namespace panelhost {

namespace {

constexpr DWORD READ = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD EXECUTE = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD WRITE = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool accessible(const void* p, size_t n, DWORD wanted) {
    if (!p) return false;
    auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + n;
    // Rejects a range that wraps: in 32 bits, 0xFFFFFFF0 plus 0x20 ends at 0x10. With n zero the
    // loop never runs, so a non-null pointer passes.
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info)) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(info.Protect & wanted))
            return false;
        at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (at == 0) break;  // region reaches the top of the address space
    }
    return true;
}

}  // namespace

bool readable(const void* p, size_t n) { return accessible(p, n, READ); }
bool writable(const void* p, size_t n) { return accessible(p, n, WRITE); }
bool executable(const void* p) { return accessible(p, 1, EXECUTE); }

long bounded_strlen(const char* s, size_t max) {
    for (size_t i = 0; i <= max; ++i) {
        // Checked per byte, so a string may end right before an unreadable page.
        if (!readable(s + i, 1)) return -1;
        if (s[i] == 0) return long(i);
    }
    return -1;
}

}  // namespace panelhost
