#include "base/words.h"

#include <stdio.h>

namespace panelhost {

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", unsigned(v));
    return text;
}

std::string address_text(uintptr_t p) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", unsigned(p));
    return text;
}

std::string address_text(const void* p) { return address_text(reinterpret_cast<uintptr_t>(p)); }

}  // namespace panelhost
