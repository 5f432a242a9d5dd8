// The chunk walk over images built here, including ones whose sizes lie
// about the bytes that are really there.
#include <gtest/gtest.h>

#include "wave_chunks.h"
#include "wave_images.h"

namespace {

// Bits that choose which outputs a case asks for; want_all is 1 + 2 + 4. An output without its bit
// is passed as null and not checked.
enum Want : unsigned { want_format = 1, want_data = 2, want_size = 4, want_all = 7 };
// Negative, so it cannot be mistaken for an offset into an image.
constexpr int64_t none = -1;

// One image and what the walk must report for it. Offsets are kept instead of pointers because the
// image is copied along with the case.
struct WalkCase {
    // Added to each failure message, so a failing row can be told by its text and not only by its
    // index.
    const char* what;
    std::vector<uint8_t> image;
    unsigned want;
    int64_t format_at;  // offset of the format, or none
    int64_t data_at;    // offset of the samples, or none
    uint32_t size;
    int64_t image_size = -1;  // bytes the resource really has; -1: the whole image
};

// Cuts the end off while the sizes written in the headers stay as they were, so the image claims
// more bytes than it has. The parameter is a copy, so the caller's image is unchanged.
std::vector<uint8_t> truncated(std::vector<uint8_t> image, size_t bytes) {
    image.resize(bytes);
    return image;
}

// Offsets follow from the layout: 12 bytes of RIFF header, then 8 bytes of header before each
// chunk's contents, with odd contents padded to even. With a 3-byte "junk" first, its contents lie
// at 20 to 23, the pad byte at 23, the "fmt " header at 24 and the format at 32; 16 bytes later
// comes the "data" header at 48 and the samples at 56.
std::vector<WalkCase> walk_cases() {
    const std::vector<uint8_t> click = click_wave();
    // The declared end is 8 plus the RIFF size. A size of 4 + 24 ends at 36, right after a 16-byte
    // "fmt " chunk, so the "data" header there is not examined. A chunk size of 0xFFFFFFF0 added
    // to position 20 would wrap to 4 in 32 bits and send the walk backwards, so it has to end
    // there.
    return {
        {"click layout: fact skipped, stops at data", click, want_all, 20, 58, 438},
        {"odd chunk is followed by a pad byte",
         make_wave({{"junk", 3}, {"fmt ", 16}, {"data", 10}}), want_all, 32, 56, 10},
        {"odd data chunk before the format, pad byte skipped",
         make_wave({{"data", 5}, {"fmt ", 16}}), want_all, 34, 20, 5},
        {"data before fmt: both found", make_wave({{"data", 10}, {"fmt ", 16}}), want_all, 38, 20,
         10},
        {"empty data chunk ends the walk", make_wave({{"fmt ", 16}, {"data", 0}, {"data", 100}}),
         want_all, 20, 44, 0},
        {"empty data before fmt is replaced by a later one",
         make_wave({{"data", 0}, {"fmt ", 16}, {"data", 100}}), want_all, 28, 52, 100},
        {"short fmt stops the walk when the format is wanted",
         make_wave({{"fmt ", 12}, {"fmt ", 16}, {"data", 8}}), want_all, none, none, 0},
        {"short fmt stops the walk after an earlier data chunk",
         make_wave({{"data", 8}, {"fmt ", 13}, {"fmt ", 16}}), want_all, none, 20, 8},
        {"short fmt skipped when the format is not wanted",
         make_wave({{"fmt ", 12}, {"fmt ", 16}, {"data", 8}}), want_data | want_size, none, 64, 8},
        {"fmt of 14 bytes is enough", make_wave({{"fmt ", 14}, {"data", 4}}), want_all, 20, 42, 4},
        {"format only", make_wave({{"fact", 4}, {"fmt ", 16}, {"data", 8}}), want_format, 32, none,
         0},
        {"size only stops at the first data chunk, even an empty one",
         make_wave({{"data", 0}, {"data", 100}}), want_size, none, none, 0},
        {"data only", make_wave({{"fmt ", 16}, {"data", 6}}), want_data, none, 44, 0},
        {"form type other than WAVE", make_wave({{"fmt ", 16}, {"data", 8}}, "WAVX"), want_all,
         none, none, 0},
        {"not a RIFF file",
         [] {
             auto w = make_wave({{"fmt ", 16}, {"data", 8}});
             // Turns "RIFF" into "RIFX" and leaves the rest valid, so only the identifier can
             // cause the rejection.
             w[3] = 'X';
             return w;
         }(),
         want_all, none, none, 0},
        {"identifiers are case-sensitive", make_wave({{"FMT ", 16}, {"DATA", 8}}), want_all, none,
         none, 0},
        {"RIFF size 3 examines no chunk", make_wave({{"fmt ", 16}, {"data", 8}}, "WAVE", 3),
         want_all, none, none, 0},
        {"RIFF size 4 examines no chunk", make_wave({{"fmt ", 16}, {"data", 8}}, "WAVE", 4),
         want_all, none, none, 0},
        {"declared end cuts the walk before data",
         make_wave({{"fmt ", 16}, {"data", 8}}, "WAVE", 4 + 24), want_all, 20, none, 0},
        // The resource is shorter than the file says.
        {"data chunk reaching past the resource is not accepted", truncated(click, 300), want_all,
         20, none, 0},
        {"data header cut short is not read", truncated(click, 54), want_all, 20, none, 0},
        {"fmt chunk reaching past the resource is not accepted",
         truncated(make_wave({{"data", 8}, {"fmt ", 16}}), 40), want_all, none, 20, 8},
        {"huge RIFF size: the walk ends with the resource",
         make_wave({{"fmt ", 16}, {"junk", 2}}, "WAVE", 0xFFFFFFFF), want_all, 20, none, 0},
        {"huge chunk size ends the walk", make_wave({{"junk", 0xFFFFFFFF, 0}, {"fmt ", 16}}),
         want_all, none, none, 0},
        {"chunk size that wraps the position ends the walk",
         make_wave({{"junk", 0xFFFFFFF0, 0}, {"fmt ", 16}, {"data", 8}}), want_all, none, none, 0},
        {"odd last chunk without its pad byte is accepted",
         truncated(make_wave({{"fmt ", 16}, {"data", 437}}), 481), want_all, 20, 44, 437},
        {"image shorter than the RIFF header", truncated(click, 11), want_all, none, none, 0},
        {"empty resource", {}, want_all, none, none, 0},
        {"resource size below the real bytes is what counts", click, want_all, 20, none, 0, 400},
        // The click's data chunk (its header at 50, 438 bytes from 58) ends
        // with the resource: one byte less, or its header's 8, is too few.
        {"data chunk one byte past the resource is not accepted", click, want_all, 20, none, 0, 495},
        {"data chunk 8 bytes past the resource is not accepted", click, want_all, 20, none, 0, 488},
    };
}

class WaveWalk : public testing::TestWithParam<WalkCase> {};

// Runs one case with just the outputs it wants and turns the expected offsets into pointers into
// the image.
TEST_P(WaveWalk, FindsFormatDataAndSize) {
    const WalkCase& c = GetParam();
    const uint8_t* image = c.image.data();
    // An explicit size may be smaller than the vector. With 400 given for the 496-byte click, the
    // sample bytes really are in memory, yet the chunk ending at 496 must still be refused.
    const uint32_t image_size =
        c.image_size < 0 ? uint32_t(c.image.size()) : uint32_t(c.image_size);
    // Sentinels show that every requested output is cleared first.
    const tWAVEFORMATEX* format = reinterpret_cast<const tWAVEFORMATEX*>(&c);
    // The address of the case is neither null nor inside the image bytes, so an output left
    // unwritten matches no expected value.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(&c);
    uint32_t size = 0xDEADBEEF;
    wave_parse_chunks(image, image_size, (c.want & want_format) ? &format : nullptr,
                      (c.want & want_data) ? &data : nullptr,
                      (c.want & want_size) ? &size : nullptr);

    if (c.want & want_format) {
        // The pointer must lead into the caller's image, which also shows that the walk hands out
        // no copies.
        const void* expected = c.format_at == none ? nullptr : image + c.format_at;
        EXPECT_EQ(static_cast<const void*>(format), expected) << c.what;
    }
    if (c.want & want_data) {
        const void* expected = c.data_at == none ? nullptr : image + c.data_at;
        EXPECT_EQ(static_cast<const void*>(data), expected) << c.what;
    }
    if (c.want & want_size) { EXPECT_EQ(size, c.size) << c.what; }
}

INSTANTIATE_TEST_SUITE_P(Images, WaveWalk, testing::ValuesIn(walk_cases()));

TEST(WaveWalkInputs, UnrequestedOutputsAndNullImage) {
    // Nothing requested and nothing readable: nothing to write, nothing read.
    wave_parse_chunks(nullptr, 0, nullptr, nullptr, nullptr);
    // Non-null starting values, so the null results below can only come from the call.
    const tWAVEFORMATEX* format = reinterpret_cast<const tWAVEFORMATEX*>(1);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
    uint32_t size = 7;
    // The size claims 100 bytes but the image is null: nothing may be read, and the outputs must
    // still be cleared.
    wave_parse_chunks(nullptr, 100, &format, &data, &size);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

// The offsets and sizes in the cases above rest on this image, so a change to click_wave shows up
// here by itself.
TEST(WaveWalkInputs, ClickImageIsTheDocumentedShape) {
    const std::vector<uint8_t> click = click_wave();
    ASSERT_EQ(click.size(), 496u);
    // The RIFF size leaves out its own 8-byte header: 496 - 8 = 488.
    EXPECT_EQ(read_u32(&click[4]), 488u);
    EXPECT_EQ(click[20], 1);  // PCM
    // The format starts at 20 and the sample rate is 4 bytes into it.
    EXPECT_EQ(read_u32(&click[24]), 22050u);
    // Two little-endian bytes, 16 into the format. They are the last two of this 18-byte chunk, so
    // the 36 bytes they announce are not in it.
    EXPECT_EQ(click[36] | click[37] << 8, 36);  // extra-format size field
    // Each starts at the opposite extreme, so the first sample replaces them whatever its value.
    uint8_t lowest = 255, highest = 0;
    for (size_t i = 58; i < 496; ++i) {
        lowest = std::min(lowest, click[i]);
        highest = std::max(highest, click[i]);
    }
    // 8-bit PCM is unsigned, so 0 and 255 mean the click uses the full range.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 255);
}

}  // namespace
