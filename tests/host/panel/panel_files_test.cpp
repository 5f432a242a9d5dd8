// The files a panel.cfg names: one rule for module and bitmap names, and
// background bitmaps read in full or refused from their headers
// (drawing/image_input.h reads them).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel/panel_files.h"

using namespace panelhost;

namespace {

TEST(PanelFileNames, ANameAloneThatIsNoDevice) {
    const struct {
        const char* name;
        const char* why;  // empty: taken
    } cases[] = {
        {"wzt_sparkbox", ""},
        {"KVR_Q11.Asi.gau", ""},
        {"panel background.bmp", ""},
        {"../bg.bmp", "is a path; name the file alone"},
        {"..", "is a path"},
        {".", "is a path"},
        {"art/bg.bmp", "is a path"},
        {"art\\bg.bmp", "is a path"},
        {"/tmp/bg.bmp", "is a path"},
        {"C:\\FS\\bg.bmp", "is a path"},
        {"C:bg.bmp", "is a path"},
        {"\\\\server\\share\\bg.bmp", "is a path"},
        {"COM1", "is a Windows device name (COM1), not a file"},
        {"aux.bmp", "is a Windows device name (AUX), not a file"},
        {"Nul", "is a Windows device name (NUL)"},
        {"lpt3.gau", "is a Windows device name (LPT3)"},
        {"CONOUT$", "is a Windows device name (CONOUT$)"},
        {"con .bmp", "is a Windows device name (CON)"},
    };
    for (const char* what : {"module", "bitmap"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(what) + " " + c.name);
            const std::string why = check_file_name(what, c.name);
            if (!*c.why) {
                EXPECT_EQ(why, "");
                continue;
            }
            // rfind starting at 0 can match at the very beginning alone, so this is a starts-with
            // test. The name is quoted as written, while the reason has the device in capitals:
            // "Nul", then (NUL).
            EXPECT_EQ(why.rfind(std::string(what) + " name \"" + c.name + "\" ", 0), 0u) << why;
            // Searched for anywhere in the message, because some rows give just the opening words
            // of the reason.
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    // A module named so is refused before any folder is looked in.
    std::string error;
    EXPECT_EQ(find_module("COM1", {FIXTURE_DIR}, error), "");
    EXPECT_EQ(error, "module name \"COM1\" is a Windows device name (COM1), not a file");
}

// A BMP file: the 14-byte file header, an info header (40 bytes, or the
// 12-byte OS/2 one), `pixels` bytes of 0x40 from `pixels_at`.
std::vector<uint8_t> bmp(int32_t width, int32_t height, uint16_t bits, size_t pixels, uint32_t pixels_at = 54,
                         bool core = false) {
    std::vector<uint8_t> b(pixels_at + pixels, 0x40);
    // Header fields not set below stay zero, among them the compression field, where zero means
    // uncompressed. pixels_at must cover the headers, 54 bytes or 26 with core, since put() checks
    // no bounds.
    std::fill(b.begin(), b.begin() + pixels_at, 0);
    // Writes the low n bytes of v, lowest first, as BMP stores its fields: 374 in 4 bytes becomes
    // 76 01 00 00. n is at most 4, the size of v.
    auto put = [&](size_t at, uint32_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(pixels_at + pixels), 4);
    put(10, pixels_at, 4);
    if (core) {
        put(14, 12, 4);
        put(18, uint32_t(width), 2);
        put(20, uint32_t(height), 2);
        put(22, 1, 2);
        put(24, bits, 2);
    } else {
        put(14, 40, 4);
        put(18, uint32_t(width), 4);
        // A negative height marks rows stored top first and is written in two's complement: -10
        // becomes F6 FF FF FF.
        put(22, uint32_t(height), 4);
        put(26, 1, 2);
        put(28, bits, 2);
    }
    return b;
}

TEST(BackgroundBitmaps, ReadInFullOrRefusedFromTheHeader) {
    // Rows are padded to 4 bytes: ten 24-bit pixels take 30, stored as 32, so ten rows need 320.
    // The 8192 x 8192 file is also far too short, yet its message names the side, so that limit
    // has to be checked before the length.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* why;  // empty: read, as width x height
        int width, height;
    } cases[] = {
        {"10 x 10, 24-bit, rows of 32 bytes", bmp(10, 10, 24, 320), "", 10, 10},
        {"top-down", bmp(10, -10, 24, 320), "", 10, 10},
        {"4096 pixels wide", bmp(4096, 1, 24, 12288), "", 4096, 1},
        {"the OS/2 header", bmp(3, 2, 24, 24, 26, true), "", 3, 2},
        {"8-bit, its palette before the pixels", bmp(4, 4, 8, 16, 54 + 1024), "", 4, 4},
        {"8192 x 8192 in a 54-byte file", bmp(8192, 8192, 24, 0), "8192 x 8192 pixels; a side is 1 to 4096", 0, 0},
        {"4097 pixels wide", bmp(4097, 1, 24, 12292), "4097 x 1 pixels; a side is 1 to 4096", 0, 0},
        {"0 pixels wide", bmp(0, 10, 24, 0), "0 x 10 pixels; a side is 1 to 4096", 0, 0},
        {"0 pixels high", bmp(10, 0, 24, 0), "10 x 0 pixels; a side is 1 to 4096", 0, 0},
        {"the OS/2 header, 5000 wide", bmp(5000, 2, 24, 30000, 26, true), "5000 x 2 pixels; a side is 1 to 4096", 0, 0},
        {"one byte short", bmp(10, 10, 24, 319),
         "its pixels run past its end (10 rows of 32 bytes from byte 54, and it has 373 bytes)", 0, 0},
        {"pixels placed past the file's end", bmp(2, 2, 24, 0, 1000),
         "its pixels run past its end (2 rows of 8 bytes from byte 1000, and it has 1000 bytes)", 0, 0},
        {"not a BMP file", std::vector<uint8_t>(64, 'x'), "unknown image type", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = std::string(PANEL_TEST_DIR) + "/background.bmp";
        // Binary mode matters: a width of 10 is the byte 0x0A, which text mode on Windows would
        // write as two bytes, shifting the rest. The cases share one file, which opening for
        // writing empties first.
        FILE* f = fopen(("Z:" + path).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.file.data(), 1, c.file.size(), f);
        // Closed before loading, so that no bytes are still waiting in the stream's buffer.
        fclose(f);
        Picture picture;
        const std::string why = load_bitmap_file(path, picture);
        if (*c.why) {
            EXPECT_EQ(why, path + ": not a bitmap the host reads (" + c.why + ")");
            EXPECT_EQ(picture.width, 0);
            continue;
        }
        ASSERT_EQ(why, "");
        EXPECT_EQ(picture.width, c.width);
        // The top-down file must come back as 10 high, without the sign its header carries.
        EXPECT_EQ(picture.height, c.height);
    }
}

}  // namespace
