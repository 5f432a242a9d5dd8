// Names Windows takes for devices, and files opened only when they are
// regular files on a disk: what the host reads never waits on a port, a
// console or a pipe.
#include <gtest/gtest.h>

#include <string>

#include "base/regular_file.h"

using namespace panelhost;

namespace {

TEST(RegularFile, DeviceNamesInAnyCaseWithAnyExtensionAndAnyFolder) {
    const struct {
        const char* path;
        const char* device;  // empty: a file's name
    } cases[] = {
        {"COM1", "COM1"},
        {"com9.gau", "COM9"},
        {"LPT1", "LPT1"},
        {"lpt9.bmp", "LPT9"},
        {"aux.bmp", "AUX"},
        {"Con", "CON"},
        {"PRN.cfg", "PRN"},
        {"nul.cfg", "NUL"},
        {"NUL.tar.gz", "NUL"},
        {"conin$", "CONIN$"},
        {"CONOUT$.txt", "CONOUT$"},
        {"nul .cfg", "NUL"},   // spaces before the extension are dropped
        {"aux:", "AUX"},       // so are trailing colons
        {"nul:.txt", "NUL"},
        {"C:nul", "NUL"},
        {"Z:/tmp/panel/COM1.gau", "COM1"},
        {"C:\\FS\\Gauges\\lpt2.gau", "LPT2"},
        {"/tmp/con", "CON"},
        // Names that only look like one.
        {"COM0", ""},
        {"COM10", ""},
        {"LPT", ""},
        {"console.cfg", ""},
        {"auxiliary.bmp", ""},
        {"a.nul", ""},
        {"nul/panel.cfg", ""},  // a folder of that name: the file is panel.cfg
        {"conin", ""},
        {"KVR_Q11.Asi.gau", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(device_name(c.path), c.device);
    }
}

TEST(RegularFile, OnlyRegularFilesAreOpened) {
    const std::string folder = TEST_WORK_DIR;
    const std::string file = folder + "/regular_file_test.txt";
    FILE* f = fopen(("Z:" + file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("text", f);
    fclose(f);
    const struct {
        std::string path;
        const char* why;  // empty: opened
    } cases[] = {
        {file, ""},
        {folder, "a folder, not a file"},
        {folder + "/no_such_file.txt", "cannot open the thing"},
        {"nul", "a Windows device name (NUL), not a file"},
        {folder + "/COM1.txt", "a Windows device name (COM1), not a file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        File opened;
        EXPECT_EQ(open_regular_file(c.path, "the thing", opened), c.why);
        EXPECT_EQ(opened != nullptr, !*c.why);
        if (!opened) continue;
        char text[8] = {};
        EXPECT_EQ(fread(text, 1, sizeof text, opened.get()), 4u);
        EXPECT_STREQ(text, "text");
        EXPECT_EQ(file_size(opened.get()), 4);
    }
}

}  // namespace
