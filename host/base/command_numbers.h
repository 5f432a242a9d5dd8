// Numbers on panelhost's command line and in panel files: decimal,
// hexadecimal only with an explicit 0x where the command line takes it, and
// within the range of what each one feeds. Anything else is refused, never
// wrapped, clamped or read as octal, however many digits it has.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace panelhost {

struct IntegerRange {
    int64_t min, max;
    const char* what;  // for the message: "a variable id", "a count", ...
};

// What each option's numbers feed.
inline constexpr IntegerRange VARIABLE_ID{0, 0xFFFFFFFF, "a variable id"};
// A named variable is 4 bytes: written signed or as its unsigned bit pattern.
inline constexpr IntegerRange WORD_VALUE{INT32_MIN, UINT32_MAX, "a 32-bit value"};
inline constexpr IntegerRange UNSIGNED_WORD{0, UINT32_MAX, "a 32-bit unsigned value"};
inline constexpr IntegerRange PIXEL{INT32_MIN, INT32_MAX, "a 32-bit pixel coordinate"};
inline constexpr IntegerRange UPDATE_COUNT{0, 1000000000, "a count"};
inline constexpr IntegerRange WAIT_MS{0, 600000, "milliseconds"};
inline constexpr IntegerRange WATCHDOG_SECONDS{0, 86400, "seconds"};
// Written in decimal alone, as panel files write numbers.
inline constexpr IntegerRange WINDOW_NUMBER{0, 999, "a window number"};
inline constexpr IntegerRange UPDATE_RATE{1, 1000, "updates a second"};
inline constexpr IntegerRange PORT_NUMBER{0, 65535, "a port"};

// Empty when `text` is an integer in `range`: an optional '-' and decimal
// digits (leading zeros are decimal), or 0x and hexadecimal digits. Otherwise
// why not, e.g. "99999999999999 is out of range for a 32-bit value
// (-2147483648 to 4294967295)".
std::string parse_integer(std::string_view text, const IntegerRange& range, int64_t& value);

// Empty when `text` is decimal digits alone (no sign, no 0x; leading zeros
// are decimal) and in `range`: the numbers of panel files and of the options
// that count panel pixels, windows and ports. Otherwise why not, as above.
std::string parse_decimal(std::string_view text, const IntegerRange& range, int64_t& value);

// Empty when `text` is a decimal number (digits, an optional fraction and
// exponent, an optional sign), "inf", "-inf" or "nan", or a 0x integer of
// 32 bits, and finite unless written as inf; otherwise why not.
std::string parse_real(const std::string& text, double& value);

}  // namespace panelhost
