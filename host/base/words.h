// Pointers and 32-bit words as the host's messages and call log show them.
#pragma once

#include <stdint.h>

#include <string>

namespace panelhost {

// A pointer as the 32-bit word a gauge passed.
inline uint32_t word(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// "0x1F": the call log's arguments, handles.
std::string hex(uint32_t v);

// "0x1000A000": addresses in the record checks.
std::string address_text(const void* p);
std::string address_text(uintptr_t p);

}  // namespace panelhost
