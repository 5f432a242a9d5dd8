/*
 * Turns text into numbers for the host, and refuses malformed or out-of-range text with a one-line
 * message. parse_integer and parse_decimal collect digits through read_digits, which tells bad
 * text from a value that is too large; in_range then applies the sign and the range. parse_real
 * checks the form itself before strtod sees the text, and hands 0x text to parse_integer. The
 * caller's value is set only on success.
 */
#include "base/command_numbers.h"

#include <math.h>
#include <stdlib.h>

#include "base/words.h"

namespace panelhost {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_hex_prefix(std::string_view s) { return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// Digits in `base` from s[from] to the end into `value`; false for no digits,
// a character that is not one, or a value beyond `limit` (checked before it
// can overflow).
bool read_digits(std::string_view s, size_t from, int base, uint64_t limit, uint64_t& value, bool& too_large) {
    value = 0;
    too_large = false;
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); ++i) {
        const int d = base == 16 ? hex_digit(s[i]) : is_digit(s[i]) ? s[i] - '0' : -1;
        if (d < 0) return false;
        // Past the limit the value stops growing but the scan goes on, so "99999999999999" ends as
        // out of range and "99999999999999x" as not a number. Before each step the value is at
        // most 2^40, so multiplying by 10 or 16 cannot overflow.
        if (!too_large) {
            value = value * base + uint64_t(d);
            too_large = value > limit;
        }
    }
    return true;
}

std::string range_text(const IntegerRange& r) { return std::to_string(r.min) + " to " + std::to_string(r.max); }

// "\"many\" is not a count (decimal digits)"
std::string not_a(std::string_view text, const IntegerRange& range, const char* form) {
    std::string s = "\"";
    s.append(excerpt(text)).append("\" is not ").append(range.what).append(" (").append(form).append(")");
    return s;
}

// The largest magnitude of any range, so that the checks cannot overflow.
constexpr uint64_t LIMIT = uint64_t(1) << 40;

std::string in_range(std::string_view text, const IntegerRange& range, bool negative, uint64_t magnitude,
                     bool too_large, int64_t& value) {
    // A magnitude over the limit stopped growing below 2^45, so it still fits here with either
    // sign.
    const int64_t v = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (too_large || v < range.min || v > range.max)
        return excerpt(text) + " is out of range for " + range.what + " (" + range_text(range) + ")";
    value = v;
    return {};
}

}  // namespace

std::string parse_integer(std::string_view text, const IntegerRange& range, int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    // The prefix counts only at the very start: "-0x10" is read as decimal after its sign and
    // refused at the x. A lone "-" leaves no digits and is refused too.
    const bool hex = has_hex_prefix(text);
    uint64_t magnitude = 0;
    bool too_large = false;
    if (!read_digits(text, hex ? 2 : negative ? 1 : 0, hex ? 16 : 10, LIMIT, magnitude, too_large))
        return not_a(text, range, "decimal digits, or 0x and hexadecimal digits");
    return in_range(text, range, negative, magnitude, too_large, value);
}

std::string parse_decimal(std::string_view text, const IntegerRange& range, int64_t& value) {
    uint64_t magnitude = 0;
    bool too_large = false;
    if (!read_digits(text, 0, 10, LIMIT, magnitude, too_large))
        return not_a(text, range, "decimal digits");
    return in_range(text, range, false, magnitude, too_large, value);
}

std::string parse_real(const std::string& text, double& value) {
    if (text == "inf" || text == "-inf" || text == "nan") {
        value = text == "nan" ? NAN : text == "inf" ? INFINITY : -INFINITY;
        return {};
    }
    // At most 32 bits, which a double holds exactly.
    if (has_hex_prefix(text)) {
        int64_t v = 0;
        if (std::string why = parse_integer(text, UNSIGNED_WORD, v); !why.empty()) return why;
        value = double(v);
        return {};
    }
    // [-]digits[.digits][e[+-]digits], with digits on at least one side of the point.
    size_t i = text[0] == '-' ? 1 : 0;
    size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && is_digit(text[i]); ++i) ++digits;
    // Digits on both sides are counted together, so "5." and ".5" pass and "." does not.
    bool well_formed = digits > 0;
    if (well_formed && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        size_t exponent_digits = 0;
        for (; i < text.size() && is_digit(text[i]); ++i) ++exponent_digits;
        well_formed = exponent_digits > 0;
    }
    // strtod would stop quietly at the first character it cannot use, so trailing text as in
    // "1.5x" has to be caught here.
    if (!well_formed || i != text.size())
        return "\"" + excerpt(text) + "\" is not a number (decimal, e.g. 250 or -0.5e3, or inf, -inf, nan, or 0x and "
               "hexadecimal digits)";
    // "1e999" is well formed but becomes infinity, so it is refused; infinity is had only by
    // writing inf.
    const double v = strtod(text.c_str(), nullptr);
    if (!isfinite(v)) return excerpt(text) + " is out of range for a host variable (a double)";
    value = v;
    return {};
}

}  // namespace panelhost
