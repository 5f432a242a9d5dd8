// Whether an address from a gauge's records may be read or written, so that a
// broken record is reported instead of crashing the host.
#pragma once

#include <stddef.h>

namespace panelhost {

bool readable(const void* p, size_t n);
bool writable(const void* p, size_t n);
bool executable(const void* p);

// Length of a zero-terminated string of at most `max` characters, or -1 when
// it is unreadable or unterminated within `max`.
long bounded_strlen(const char* s, size_t max);

}  // namespace panelhost
