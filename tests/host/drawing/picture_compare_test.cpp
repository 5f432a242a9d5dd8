// Pictures compared as screenshot tests compare them: a per-pixel YIQ colour
// distance against a threshold, the differing pixels counted and boxed, and
// the picture of where they differ.
#include <gtest/gtest.h>

#include "drawing/picture_compare.h"
#include "picture_check.h"

using namespace panelhost;

namespace {

using picture_check::filled;
using picture_check::set_pixel;

TEST(PictureCompare, ColoursDifferBeyondTheThresholdOfTheirYiqDistance) {
    // Against mid grey (100, 100, 100), one pixel of another colour; at
    // threshold 0.1 a squared YIQ distance above 352.15 differs.
    const struct {
        const char* what;
        uint32_t other;
        double threshold;
        bool differs;
    } cases[] = {
        {"the same colour, at threshold 0", 0x646464FF, 0.0, false},
        {"one step of red, at threshold 0", 0x656464FF, 0.0, true},
        {"one step of red, at the default", 0x656464FF, DEFAULT_COLOUR_THRESHOLD, false},
        // Brightness weighs most: 26 grey steps are 26^2 * 0.5053 = 341.6, 27 are 368.4.
        {"26 grey steps lighter", 0x7E7E7EFF, DEFAULT_COLOUR_THRESHOLD, false},
        {"27 grey steps lighter", 0x7F7F7FFF, DEFAULT_COLOUR_THRESHOLD, true},
        // Blue weighs least in brightness: 40 steps of it alone stay within.
        {"40 steps of blue", 0x64648CFF, DEFAULT_COLOUR_THRESHOLD, false},
        {"40 steps of green", 0x648C64FF, DEFAULT_COLOUR_THRESHOLD, true},
        // Alpha lays the colour over white first: see-through is white.
        {"see-through, laid over white", 0x00000000, DEFAULT_COLOUR_THRESHOLD, true},
        {"half see-through grey, laid over white", 0x64646480, DEFAULT_COLOUR_THRESHOLD, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture expected = filled(3, 2, 0x646464FF);
        Picture actual = expected;
        set_pixel(actual, 1, 1, c.other);
        const PictureDifference d = compare_pictures(expected, actual, c.threshold);
        EXPECT_TRUE(d.same_size);
        EXPECT_EQ(d.differing, c.differs ? 1u : 0u);
    }
    // Over white, a see-through pixel and an opaque white one are one colour.
    const Picture white = filled(2, 2, 0xFFFFFFFF), clear = filled(2, 2, 0x00000000);
    EXPECT_EQ(compare_pictures(white, clear, 0.0).differing, 0u);
}

TEST(PictureCompare, DifferingPixelsAreCountedAndBoxed) {
    const Picture expected = filled(40, 30, 0x202020FF);
    Picture actual = expected;
    for (auto [x, y] : {std::pair{12, 20}, {5, 7}, {30, 9}}) set_pixel(actual, x, y, 0xFF0000FF);
    const PictureDifference d = compare_pictures(expected, actual, DEFAULT_COLOUR_THRESHOLD);
    EXPECT_EQ(d.differing, 3u);
    EXPECT_EQ((std::vector<int>{d.left, d.top, d.right, d.bottom}), (std::vector<int>{5, 7, 30, 20}));

    const PictureDifference other_size = compare_pictures(expected, filled(40, 31, 0x202020FF), 0.1);
    EXPECT_FALSE(other_size.same_size);
}

TEST(PictureCompare, TheDiffPictureIsRedWhereTheyDifferOverAFadedExpectedPicture) {
    Picture expected = filled(4, 1, 0x000000FF);
    set_pixel(expected, 3, 0, 0x00000000);  // see-through
    Picture actual = expected;
    set_pixel(actual, 1, 0, 0xFFFFFFFF);
    const Picture diff = difference_picture(expected, actual, DEFAULT_COLOUR_THRESHOLD);
    ASSERT_EQ(diff.width, 4);
    EXPECT_EQ(diff.pixel(1, 0), 0xFF0000FFu);
    // Black faded to a tenth over white: 255 - 25.5, rounded; see-through stays white.
    EXPECT_EQ(diff.pixel(0, 0), 0xE6E6E6FFu);
    EXPECT_EQ(diff.pixel(2, 0), 0xE6E6E6FFu);
    EXPECT_EQ(diff.pixel(3, 0), 0xFFFFFFFFu);
}

}  // namespace
