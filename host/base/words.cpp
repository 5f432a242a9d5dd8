/*
 * Turns numbers and pointers into fixed hex forms, and text from files into something a message
 * can quote. Case folding goes byte by byte over ASCII, so it needs no locale.
 */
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

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_case(c);
    return out;
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_case(a[i]) != lower_case(b[i])) return false;
    return true;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Tested as an unsigned byte: a signed 0xC3 would be negative and escaped like a control
        // byte. A newline comes out as the four characters \x0A.
        if (b >= 0x20 && b != 0x7F) {
            out += c;
            continue;
        }
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\x%02X", b);
        out += escaped;
    }
    return out;
}

std::string excerpt(std::string_view text) {
    if (text.size() <= MOST_QUOTED) return std::string(text);
    // text[end] is the first byte left out, so a continuation byte there means the cut splits a
    // character. With a two-byte character at 199 and 200, end steps back to 199.
    size_t end = MOST_QUOTED;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // a UTF-8 continuation
    std::string out(text.substr(0, end));
    return out.append("... (").append(std::to_string(text.size())).append(" bytes)");
}

}  // namespace panelhost
