/*
 * Reads a file's first bytes at the PE format's header offsets, from the MZ mark to the DLL flag,
 * and returns the first reason to refuse it.
 */
#include "module/pe_check.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "base/words.h"

namespace panelhost {

std::string check_pe32_dll(const std::vector<uint8_t>& b) {
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return "not a PE file (no MZ header)";
    const uint32_t pe = u32(&b[0x3C]);
    // The 26 bytes are the signature (4), the file header (20) and the magic (2), which the reads
    // below need; the 64-byte minimum above keeps the subtraction from wrapping.
    if (pe > b.size() - 26 || memcmp(&b[pe], "PE\0\0", 4) != 0) return "not a PE file (no PE signature)";
    const uint32_t machine = u16(&b[pe + 4]);
    const uint32_t optional_size = u16(&b[pe + 20]);
    const uint32_t characteristics = u16(&b[pe + 22]);
    const size_t optional = pe + 24;
    if (optional_size < 2 || optional + 2 > b.size()) return "not a PE file (no optional header)";
    const uint32_t magic = u16(&b[optional]);
    if (machine == 0x8664 || machine == 0xAA64 || magic == 0x20B) return "a 64-bit module; gauges are 32-bit";
    if (machine != 0x14C) {
        char text[64];
        snprintf(text, sizeof text, "not an x86 module (machine 0x%04X)", machine);
        return text;
    }
    if (magic != 0x10B) return "not a PE32 module (bad optional header)";
    if (!(characteristics & 0x2000)) return "not a DLL (a program)";
    return {};
}

}  // namespace panelhost
