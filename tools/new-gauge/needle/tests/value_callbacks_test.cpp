// @NAME@'s value callback, compared bit for bit: a clamp that returned -0.0
// for 0.0, or a hair past the scale's end, would look right and be wrong.
// Change the table with the callback.
#include "@NAME@.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "double_bits.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double LOW = NEEDLE_SCALE.low, HIGH = NEEDLE_SCALE.high, MIDDLE = (LOW + HIGH) / 2;

struct Case {
    double input;
    double expected;
};

const Case cases[] = {
    {LOW, LOW},
    {MIDDLE, MIDDLE},
    {HIGH, HIGH},
    {std::nextafter(HIGH, inf), HIGH},
    {std::nextafter(LOW, -inf), LOW},
    {HIGH + 1e9, HIGH},
    {LOW - 1e9, LOW},
    {inf, HIGH},
    {-inf, LOW},
    {std::nan(""), LOW},
    // -0.0 compares equal to 0: on the scale it shows as it is.
    {-0.0, LOW > 0.0 ? LOW : HIGH < 0.0 ? HIGH : -0.0},
};

TEST(ValueCallback, TableOfValues) {
    for (const Case& c : cases) {
        ModuleVar var = {};
        var.value = c.input;
        const double got = needle_value(&var);
        EXPECT_EQ(bits(got), bits(c.expected)) << "needle_value(" << c.input << ") gave " << got << ", want "
                                               << c.expected;
    }
}

// The callback reads the double at offset 12 and nothing else, and writes
// nothing into its record.
TEST(ValueCallback, ReadsOnlyTheValueAtOffset12) {
    for (const Case& c : cases) {
        alignas(8) unsigned char raw[sizeof(ModuleVar) + 8];
        std::memset(raw, 0xA5, sizeof raw);
        std::memcpy(raw + 12, &c.input, sizeof c.input);
        unsigned char before[sizeof raw];
        std::memcpy(before, raw, sizeof raw);
        EXPECT_EQ(bits(needle_value(reinterpret_cast<ModuleVar*>(raw))), bits(c.expected)) << c.input;
        EXPECT_EQ(std::memcmp(before, raw, sizeof raw), 0) << "wrote into its record";
    }
}

}  // namespace
