// A failing picture comparison says where and how much, in a few lines, and
// leaves a picture of the difference; it passes only on the same bytes.
#include "picture_check.h"

#include <filesystem>
#include <string>

#include "drawing/image_input.h"

namespace {

using panelhost::Picture;

using picture_check::filled;

// Takes everything after the marker, because same_pixels puts the path last in its message. The
// result is empty when the message names no written picture.
std::string path_in(const std::string& message) {
    const std::string marker = "difference picture at ";
    const size_t at = message.find(marker);
    return at == std::string::npos ? "" : message.substr(at + marker.size());
}

TEST(PictureCheck, TheSameBytesPassAndOneByteFails) {
    const Picture grey = filled(3, 2, 0x808080FF);
    EXPECT_TRUE(picture_check::same_pixels(grey, grey));
    Picture alpha = grey;
    // In a picture 3 wide, (1, 1) is pixel 1 * 3 + 1 = 4, so its alpha is byte 19.
    alpha.rgba[4 * 4 + 3] = 0xFE;  // pixel (1, 1), its alpha alone
    const testing::AssertionResult r = picture_check::same_pixels(alpha, grey);
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("1 of 6 pixels differ, within x 1..1, y 1..1"), std::string::npos)
        << r.message();
}

TEST(PictureCheck, AFailureNamesCountBoxAndFirstPixelsAndWritesTheDifference) {
    const Picture expected = filled(8, 6, 0xFFFFFFFF);
    Picture actual = expected;
    picture_check::set_pixel(actual, 2, 1, 0xFF0000FF);
    // The two changed pixels are opposite corners of the expected box, which gives x 2..6 and y
    // 1..4.
    picture_check::set_pixel(actual, 6, 4, 0x0000FFFF);
    const testing::AssertionResult r = picture_check::same_pixels(actual, expected);
    ASSERT_FALSE(r);
    const std::string m = r.message();
    EXPECT_NE(m.find("2 of 48 pixels differ, within x 2..6, y 1..4"), std::string::npos) << m;
    // The scan runs row by row, so the pixel in row 1 is listed before the one in row 4.
    EXPECT_NE(m.find("(2,1) FF0000FF not FFFFFFFF; (6,4) 0000FFFF not FFFFFFFF;"), std::string::npos) << m;

    const std::string path = path_in(m);
    ASSERT_FALSE(path.empty()) << m;
    Picture diff;
    const panelhost::ImageRead read = panelhost::read_image_file(path, 100, diff);
    ASSERT_TRUE(read) << read.problem(path);
    EXPECT_EQ(diff.width, 8);
    EXPECT_EQ(diff.height, 6);
    // Red and blue each lower some channels of white and raise none, so both count as darker.
    EXPECT_EQ(diff.pixel(2, 1), panelhost::DIFF_DARKER);  // differing, darker than the white expected
    EXPECT_EQ(diff.pixel(6, 4), panelhost::DIFF_DARKER);
    EXPECT_NE(diff.pixel(0, 0), panelhost::DIFF_DARKER);  // the same: grey
    EXPECT_NE(diff.pixel(0, 0), panelhost::DIFF_LIGHTER);
    std::filesystem::remove(path);
}

// What made a failing window test print megabytes: every pixel of a large
// picture different.
TEST(PictureCheck, AWholeWindowDifferentIsAFewLines) {
    const Picture black = filled(800, 600, 0x000000FF), white = filled(800, 600, 0xFFFFFFFF);
    const testing::AssertionResult r = picture_check::same_pixels(black, white);
    ASSERT_FALSE(r);
    const std::string m = r.message();
    // The message includes the full path of the difference picture, so the working folder's length
    // counts towards this limit.
    EXPECT_LT(m.size(), 600u) << m;
    EXPECT_NE(m.find("480000 of 480000 pixels differ, within x 0..799, y 0..599"), std::string::npos) << m;
    // The ellipsis appears only when more than five pixels differ.
    EXPECT_NE(m.find(" ...)"), std::string::npos) << m;
    std::filesystem::remove(path_in(m));
}

TEST(PictureCheck, SizesThatDisagreeAreSaidAsSizes) {
    // Both pictures hold 12 pixels, 48 bytes, so a check of byte counts alone could not tell them
    // apart; the overload taking pictures compares width and height first.
    const testing::AssertionResult sizes =
        picture_check::same_pixels(filled(4, 3, 0xFFFFFFFF), filled(3, 4, 0xFFFFFFFF));
    ASSERT_FALSE(sizes);
    EXPECT_STREQ(sizes.message(), "a 4x3 picture, not 3x4");
    const std::string short_bytes(10, '\0');
    // 2 * 2 pixels of 4 bytes make 16. The sizes are checked before memcmp, so the 10-byte buffer
    // is not read past its end.
    const testing::AssertionResult bytes = picture_check::same_pixels(2, 2, short_bytes, std::string(16, '\0'));
    ASSERT_FALSE(bytes);
    EXPECT_STREQ(bytes.message(), "a 2x2 picture holds 16 bytes; the actual has 10, the expected 16");
}

}  // namespace
