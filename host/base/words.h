// Pointers and 32-bit words as the host's messages and call log show them,
// words as files hold them, and text from files made fit to print in one
// line.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace panelhost {

// Little-endian 16- and 32-bit words at `p`, as files and images hold them.
inline uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// A pointer as the 32-bit word a gauge passed.
inline uint32_t word(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// "0x1F": the call log's arguments, handles.
std::string hex(uint32_t v);

// "0x1000A000": addresses in the record checks.
std::string address_text(const void* p);
std::string address_text(uintptr_t p);

// Case as Windows folds names and HTTP folds host names, schemes and media
// types: ASCII letters only, whatever the locale; other bytes as they are.
inline char lower_case(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
std::string lower_case(std::string_view text);
std::string upper_case(std::string_view text);

// Whether `a` and `b` are the same text but for the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);

// `text` with its control bytes and NULs written as \xNN, so that a line
// that quotes a file is printed whole, as one line, whatever the file held.
// Other bytes (UTF-8 or not) pass as they are.
std::string printable(std::string_view text);

// How much of its input a message quotes.
inline constexpr size_t MOST_QUOTED = 200;

// `text` as a message quotes what it was given: whole up to MOST_QUOTED
// bytes, else its first ones (no UTF-8 character cut) and "... (N bytes)",
// so that a line of 60 MB is refused in a line of its own length.
std::string excerpt(std::string_view text);

}  // namespace panelhost
