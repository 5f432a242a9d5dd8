// The three value callbacks, compared bit for bit: a clamp that returned -0.0
// for 0.0, or 650.000001 for 650, would look right and be wrong.
#include "value_callbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "double_bits.h"

namespace {

// Runs the three callbacks over one shared table of inputs and expected results, in two passes.
// The first uses a zeroed record holding just the input; the second surrounds the input with
// filler bytes and also checks that the record is left unchanged. A new row in the table is
// therefore covered by both.
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

struct Case {
    const char* callback;
    // The calling convention must match the callbacks' own, since the call goes through this
    // pointer.
    double (*fn)(ModuleVar*) __attribute__((stdcall));
    double input;
    double expected;
};

// Rows sit on both sides of each limit. For red, 83200 / 128 is exactly 650, 83200.5 goes just
// over and is clamped, and 83199 gives 649.9921875 and passes unchanged. 5e-324 is the smallest
// positive double, so the flag must already read 1 there.
const Case cases[] = {
    {"white", white_needle_value, -1.0, 0.0},
    {"white", white_needle_value, 0.0, 0.0},
    {"white", white_needle_value, -0.0, -0.0},
    {"white", white_needle_value, 325.5, 325.5},
    {"white", white_needle_value, 650.0, 650.0},
    {"white", white_needle_value, 650.000001, 650.0},
    {"white", white_needle_value, 1e9, 650.0},
    {"white", white_needle_value, inf, 650.0},
    {"white", white_needle_value, -inf, 0.0},
    {"white", white_needle_value, nan_value, 0.0},
    {"white", white_needle_value, 5e-324, 5e-324},
    {"red", red_needle_value, 64.0, 0.5},
    {"red", red_needle_value, 51200.0, 400.0},
    {"red", red_needle_value, 83200.0, 650.0},
    {"red", red_needle_value, 83200.5, 650.0},
    {"red", red_needle_value, 83199.0, 83199.0 / 128.0},
    {"red", red_needle_value, -128.0, 0.0},
    {"red", red_needle_value, -0.0, -0.0},
    {"red", red_needle_value, inf, 650.0},
    {"red", red_needle_value, -inf, 0.0},
    {"red", red_needle_value, nan_value, 0.0},
    {"flag", off_flag_state, 0.0, 0.0},
    {"flag", off_flag_state, -0.0, 0.0},
    {"flag", off_flag_state, 1e-300, 1.0},
    {"flag", off_flag_state, 5e-324, 1.0},
    {"flag", off_flag_state, -5.0, 0.0},
    {"flag", off_flag_state, 1.0, 1.0},
    {"flag", off_flag_state, inf, 1.0},
    {"flag", off_flag_state, -inf, 0.0},
    {"flag", off_flag_state, nan_value, 0.0},
};

TEST(ValueCallbacks, TableOfValues) {
    for (const Case& c : cases) {
        ModuleVar var = {};
        var.value = c.input;
        double got = c.fn(&var);
        // Plain == would take -0.0 and 0.0 as equal; their bits differ.
        EXPECT_EQ(bits(got), bits(c.expected))
            << c.callback << "(" << c.input << ") gave " << got << ", want " << c.expected;
    }
}

// The callbacks read the double at offset 12 and nothing else: garbage in
// every other byte of the record must not change the result.
TEST(ValueCallbacks, ReadOnlyTheValueAtOffset12) {
    for (const Case& c : cases) {
        // Eight spare bytes follow the record, so a write just past its end is caught too.
        alignas(8) unsigned char raw[sizeof(ModuleVar) + 8];
        std::memset(raw, 0xA5, sizeof raw);
        std::memcpy(raw + 12, &c.input, sizeof c.input);
        unsigned char before[sizeof raw];
        // Copied after the input is in place, so any later difference comes from the callback.
        std::memcpy(before, raw, sizeof raw);
        auto* var = reinterpret_cast<ModuleVar*>(raw);
        EXPECT_EQ(bits(c.fn(var)), bits(c.expected)) << c.callback << "(" << c.input << ")";
        EXPECT_EQ(std::memcmp(before, raw, sizeof raw), 0) << c.callback << " wrote into its record";
    }
}

}  // namespace
