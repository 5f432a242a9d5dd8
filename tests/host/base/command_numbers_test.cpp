// Numbers as panelhost's command line and panel files read them: decimal
// unless 0x (panel files: decimal alone), within the range of what they feed,
// and nothing else, however many digits they have.
#include <gtest/gtest.h>

#include <math.h>

#include "base/command_numbers.h"

using namespace panelhost;

namespace {

// A panel file's gauge position and window number.
constexpr IntegerRange POSITION{0, 16384, "a position"};
// Ends at 999, so that 999 and 1000 in the table test both sides of the limit.
constexpr IntegerRange WINDOW{0, 999, "a window number"};

using Parser = std::string (*)(std::string_view, const IntegerRange&, int64_t&);
// Held as plain function pointers, so a table row can name its parser and the loop can tell which
// one it was.
constexpr Parser INTEGER = parse_integer;
constexpr Parser DECIMAL = parse_decimal;

// Each row runs one text through one parser and checks both results: the message returned and the
// number stored. Rows sit in pairs around a limit where they can, such as 600000 and 600001.
TEST(CommandNumbers, IntegersAreDecimalOrExplicitHexAndWithinTheirRange) {
    const struct {
        const char* text;
        // A reference, so the range has to outlive the table; the ranges used are constants that
        // do.
        const IntegerRange& range;
        // 64 bits wide because a 32-bit value may be given signed or unsigned, from -2147483648 up
        // to 4294967295.
        int64_t value;         // when accepted
        // Only a part of the message is needed, so "is not" covers malformed text and "out of
        // range" covers well-formed numbers that are too large or too small.
        const char* refusal;   // in the message; empty: accepted
        // Rows that leave this out use parse_integer; only the decimal-alone rows name the other
        // parser.
        Parser parse = INTEGER;
    } cases[] = {
        {"61", VARIABLE_ID, 61, ""},
        {"061", VARIABLE_ID, 61, ""},  // not octal 49
        {"010", UPDATE_COUNT, 10, ""},
        {"0", UPDATE_COUNT, 0, ""},
        {"0x3D", VARIABLE_ID, 61, ""},
        {"0X3d", VARIABLE_ID, 61, ""},
        {"4294967295", VARIABLE_ID, 4294967295, ""},
        {"4294967296", VARIABLE_ID, 0, "out of range for a variable id (0 to 4294967295)"},
        {"-1", VARIABLE_ID, 0, "out of range"},
        {"1000000000", UPDATE_COUNT, 1000000000, ""},
        {"1000000001", UPDATE_COUNT, 0, "out of range for a count (0 to 1000000000)"},
        {"99999999999999999999999", UPDATE_COUNT, 0, "out of range"},  // not clamped
        {"4294967324", PIXEL, 0, "out of range for a 32-bit pixel coordinate"},  // not wrapped to 28
        {"-2147483648", PIXEL, INT32_MIN, ""},
        {"2147483648", PIXEL, 0, "out of range"},
        {"-1", PIXEL, -1, ""},
        {"99999999999999", WORD_VALUE, 0, "out of range for a 32-bit value"},  // not 276447231
        {"-2147483648", WORD_VALUE, INT32_MIN, ""},
        {"-2147483649", WORD_VALUE, 0, "out of range"},
        {"0xFFFFFFFF", WORD_VALUE, 4294967295, ""},
        {"0x100000000", WORD_VALUE, 0, "out of range"},
        {"600000", WAIT_MS, 600000, ""},
        {"600001", WAIT_MS, 0, "out of range for milliseconds"},
        {"", UPDATE_COUNT, 0, "is not a count"},
        {"-", PIXEL, 0, "is not"},
        {"0x", VARIABLE_ID, 0, "is not"},
        {"-0x10", PIXEL, 0, "is not"},
        {"+5", UPDATE_COUNT, 0, "is not"},
        {" 5", UPDATE_COUNT, 0, "is not"},
        {"5 ", UPDATE_COUNT, 0, "is not"},
        {"1e3", UPDATE_COUNT, 0, "is not"},
        {"3.0", UPDATE_COUNT, 0, "is not"},
        {"many", UPDATE_COUNT, 0, "is not"},
        {"0x1G", VARIABLE_ID, 0, "is not"},
        // Long zero-padded numbers are their value, in either form.
        {"0000000000000000000000000061", VARIABLE_ID, 61, ""},
        {"0x00000000000000000000003D", VARIABLE_ID, 61, ""},
        {"00000000000000000016", POSITION, 16, "", DECIMAL},
        // Values that a 32- or 64-bit accumulator wraps back into range.
        {"4294967312", POSITION, 0, "out of range for a position (0 to 16384)", DECIMAL},  // 2^32 + 16
        {"4294967296", WINDOW, 0, "out of range for a window number", DECIMAL},          // 2^32
        {"18446744073709551632", POSITION, 0, "out of range", DECIMAL},                   // 2^64 + 16
        {"0x10000000000000010", VARIABLE_ID, 0, "out of range"},                         // 2^64 + 16
        {"999", WINDOW, 999, "", DECIMAL},
        {"1000", WINDOW, 0, "out of range", DECIMAL},
        // Decimal alone: no sign, no 0x.
        {"0x10", POSITION, 0, "is not a position (decimal digits)", DECIMAL},
        {"-1", POSITION, 0, "is not", DECIMAL},
        {"+1", POSITION, 0, "is not", DECIMAL},
        {"", POSITION, 0, "is not", DECIMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" as " + c.range.what +
                     (c.parse == DECIMAL ? ", decimal alone" : ""));
        // No row expects this number, so finding it afterwards proves that the parser stored
        // nothing.
        int64_t value = -12345;
        const std::string why = c.parse(c.text, c.range, value);
        // An empty refusal means the text must be accepted, with an empty message and the value
        // stored.
        if (!*c.refusal) {
            EXPECT_EQ(why, "");
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            // A caller may keep its default in the variable, so a refusal must leave it as it was.
            EXPECT_EQ(value, -12345) << "a refused number was stored";
        }
    }
}

// The accepted forms are narrower than strtod's: 0x10 is read as 16, but 0x1p3 and "infinity" are
// refused, and so is anything left over after the number, as in 250kt.
TEST(CommandNumbers, HostVariableValuesAreDecimalNumbers) {
    const struct {
        const char* text;
        double value;  // when accepted
        // Stated separately, because the 0 in the refused rows is only a filler and not an
        // expected result.
        bool accepted;
    } cases[] = {
        {"250", 250.0, true},
        {"061", 61.0, true},
        {"-0.5", -0.5, true},
        {".5", 0.5, true},
        {"5.", 5.0, true},
        {"2.5e2", 250.0, true},
        {"-1E-3", -0.001, true},
        {"25600", 25600.0, true},
        {"0x10", 16.0, true},
        {"inf", INFINITY, true},
        {"-inf", -INFINITY, true},
        {"1e999", 0, false},  // beyond a double: refused, not infinity
        {"", 0, false},
        {".", 0, false},
        {"e5", 0, false},
        {"5e", 0, false},
        {"1,5", 0, false},
        {"0x1p3", 0, false},
        {"infinity", 0, false},
        {"250kt", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -12345;
        const std::string why = parse_real(c.text, value);
        // An empty message is the only sign of success, so it has to agree with the table in both
        // directions.
        EXPECT_EQ(why.empty(), c.accepted) << why;
        // Compared exactly: the parsed text must give the same double as the literal in the table.
        // Infinities compare equal too. A refused text leaves the starting value.
        EXPECT_EQ(value, c.accepted ? c.value : -12345);
    }
    // Kept out of the table because NaN is not equal even to itself, so the comparison there would
    // fail. Starting from 0 shows that a NaN was really stored.
    double nan_value = 0;
    EXPECT_EQ(parse_real("nan", nan_value), "");
    EXPECT_TRUE(isnan(nan_value));
}

}  // namespace
