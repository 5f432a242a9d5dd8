// Paths as the host joins and relates them: a scenario file's paths are
// relative to its folder, and the recorder writes the paths of its start
// relative to the recording, so that it replays from anywhere.
#include <gtest/gtest.h>

#include "base/wine_path.h"

using namespace panelhost;

namespace {

TEST(WinePath, APathRelativeToAFolder) {
    const struct {
        const char* folder;
        const char* path;
        const char* relative;  // "": none
    } cases[] = {
        {"Z:\\work\\rec", "Z:\\work\\examples\\panel.cfg", "../examples/panel.cfg"},
        {"Z:\\work\\rec", "Z:\\work\\rec\\session-1.png", "session-1.png"},
        {"Z:\\work\\rec\\deep\\er", "Z:\\other", "../../../../other"},
        {"Z:\\work", "Z:\\work", "."},
        {"Z:\\work\\a\\b", "Z:\\work", "../../"},
        {"z:\\work/rec", "Z:/work\\x", "../x"},  // drive letters of either case, either separator
        {"Z:\\work\\Rec", "Z:\\work\\rec\\x", "../rec/x"},  // folders keep their case
        {"Z:\\work", "C:\\work\\x", ""},  // another drive
        {"Z:\\", "Z:\\x\\y", "x/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " to " + c.path);
        EXPECT_EQ(relative_path(c.folder, c.path), c.relative);
    }
}

TEST(WinePath, AbsolutePaths) {
    for (const char* p : {"/tmp/x", "\\\\server\\x", "C:\\x", "c:/x", "\\x"}) EXPECT_TRUE(is_absolute_path(p)) << p;
    for (const char* p : {"x.png", "../x", "C:x", "", "dist/x.gau"}) EXPECT_FALSE(is_absolute_path(p)) << p;
}

}  // namespace
