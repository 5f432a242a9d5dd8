// panel.cfg files as panel designers write them, well-formed and not, each
// with exactly what the parser makes of it.
#include <gtest/gtest.h>

#include <string>

#include "panel/panel_config.h"

using namespace panelhost;

namespace {

// Everything the parser kept, in one line per window, so a case states its
// whole outcome.
std::string describe(const PanelConfig& config) {
    std::string out;
    for (const WindowConfig& w : config.windows) {
        // The number prints as a plain integer, so [Window00] becomes Window0. The title is quoted
        // even when empty, which gives '' for a window that no [Window Titles] entry names.
        out += "Window" + std::to_string(w.number) + "@" + std::to_string(w.line) + " '" + w.title + "'";
        // Lines count from 1, so a line number of zero means the key was not given. Testing it
        // keeps an absent size from printing as 0x0: [Window07] with just file=overhead.bmp shows
        // no size.
        if (w.size_line) out += " " + std::to_string(w.width) + "x" + std::to_string(w.height);
        // The line decides here too, because 0,0,0 is a colour a panel can ask for and must differ
        // from no colour at all.
        if (w.color_line)
            out += " color " + std::to_string(w.color[0]) + "," + std::to_string(w.color[1]) + "," +
                   std::to_string(w.color[2]);
        if (w.file_line) out += " file " + w.file;
        // Width and height print as stored, where 0 stands for a field left out: "a!b, 1, 2" ends
        // in 0x0, and "20 , 30 , 293" in 293x0. A given size cannot be mistaken for this, as the
        // parser refuses sizes below 1.
        for (const GaugePlacement& g : w.gauges)
            out += " | " + g.key + "@" + std::to_string(g.line) + " [" + g.module + "]![" + g.gauge + "] " +
                   std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
                   std::to_string(g.height);
        out += "\n";
    }
    return out;
}

// One parser input and its outcome. Exactly one of parsed and error is set in each row; the test
// picks its branch by error alone, so a row with both null would compare a string with a null
// pointer.
struct Case {
    const char* name;
    const char* text;
    const char* parsed;  // describe() of the result, or null when it fails
    const char* error;   // the exact message, or null when it parses
};

const Case CASES[] = {
    // --- well-formed -------------------------------------------------------
    {"minimal window", "[Window00]\nsize_mm=100,50\ngauge00=a!b, 1, 2\n",
     "Window0@1 '' 100x50 | gauge00@3 [a]![b] 1,2 0x0\n", nullptr},
    {"no newline at the end", "[Window00]\nsize_mm=100,50", "Window0@1 '' 100x50\n", nullptr},
    {"empty file", "", "", nullptr},
    {"long zero-padded numbers", "[Window00]\nsize_mm=0000000000100,050\ngauge00=a!b, 000000000000001, 2\n",
     "Window0@1 '' 100x50 | gauge00@3 [a]![b] 1,2 0x0\n", nullptr},
    {"comments, spacing, case, CRLF and a byte order mark",
     "\xEF\xBB\xBF// engine panel\r\n"
     "[WINDOW TITLES]\r\n"
     "window00 = Main  panel // the title keeps its inner spaces\r\n"
     "\r\n"
     "  [ Window00 ]  \r\n"
     " SIZE_MM = 640 , 480\r\n"
     "\tBackground_Color=1,2,3\r\n"
     "// gauge09=commented!out, 1, 1\r\n"
     "GAUGE00 = KVR_Q11.Asi!KVR_Q11.Asi , 20 , 30 , 293 // twice as wide\r\n",
     "Window0@5 'Main  panel' 640x480 color 1,2,3 | gauge00@9 [KVR_Q11.Asi]![KVR_Q11.Asi] 20,30 293x0\n", nullptr},
    {"keys and sections the host does not use",
     "[Views]\neye=1\n"
     "[Window00]\nident=MAIN_PANEL\nposition=0\nvisible=1\nsize_mm=8,8\nfile_1024=big.bmp\ngauges=3\ngauge=x\n"
     "[Vcockpit01]\ngauge00=a!b, 1, 2\n[Window01 ]\nsize_mm=2,2\n",
     "Window0@3 '' 8x8\nWindow1@13 '' 2x2\n", nullptr},
    {"every field, a name with spaces and '!' in it, leading zeros are decimal",
     "[Window Titles]\nWindow00=Main\nWindow07=Overhead\n"
     "[Window07]\nfile=overhead.bmp\n"
     "[Window00]\nsize_mm=4096,4096\nbackground_color=0,255,10\nfile=panel background.bmp\n"
     "gauge01=wzt_sparkbox!WZT Jet Engine 1 Ignitor, 010, 0, 4096, 1\n"
     "gauge00=m!Gauge! Two, 16384, 16384\n",
     "Window7@4 'Overhead' file overhead.bmp\n"
     "Window0@6 'Main' 4096x4096 color 0,255,10 file panel background.bmp"
     " | gauge01@10 [wzt_sparkbox]![WZT Jet Engine 1 Ignitor] 10,0 4096x1"
     " | gauge00@11 [m]![Gauge! Two] 16384,16384 0x0\n",
     nullptr},

    // --- malformed ---------------------------------------------------------
    {"unclosed section", "[Window00\nsize_mm=1,1\n", nullptr, "p.cfg:1: section header \"[Window00\" has no closing ]"},
    {"key before any section", "// top\nsize_mm=1,1\n", nullptr, "p.cfg:2: \"size_mm=1,1\" comes before any [section]"},
    {"line that is not key=value", "[Window00]\nsize_mm=1,1\njunk line\n", nullptr,
     "p.cfg:3: want [section], key=value or a // comment, not \"junk line\""},
    {"line that is not key=value, in a section the host does not use", "[Views]\nwhatever\n", nullptr,
     "p.cfg:2: want [section], key=value or a // comment, not \"whatever\""},
    {"no key", "[Window00]\n=5\n", nullptr, "p.cfg:2: no key before '=' in \"=5\""},
    {"window without a size", "[Window00]\ngauge00=a!b, 1, 2\n", nullptr,
     "p.cfg:1: [Window00] has no size_mm=W,H and no file= bitmap to take it from"},
    {"size_mm with one number", "[Window00]\nsize_mm=640\n", nullptr,
     "p.cfg:2: size_mm wants W,H (each 1 to 4096), not \"640\""},
    {"size_mm zero", "[Window00]\nsize_mm=0,10\n", nullptr, "p.cfg:2: size_mm wants W,H (each 1 to 4096), not \"0,10\""},
    {"size_mm too large", "[Window00]\nsize_mm=640,4097\n", nullptr,
     "p.cfg:2: size_mm wants W,H (each 1 to 4096), not \"640,4097\""},
    {"size_mm in hex", "[Window00]\nsize_mm=0x10,10\n", nullptr,
     "p.cfg:2: size_mm wants W,H (each 1 to 4096), not \"0x10,10\""},
    {"size_mm with a fraction", "[Window00]\nsize_mm=64.5,10\n", nullptr,
     "p.cfg:2: size_mm wants W,H (each 1 to 4096), not \"64.5,10\""},
    {"size_mm with a space inside a number", "[Window00]\nsize_mm=6 40,10\n", nullptr,
     "p.cfg:2: size_mm wants W,H (each 1 to 4096), not \"6 40,10\""},
    {"size_mm given twice", "[Window00]\nsize_mm=1,1\nSize_mm=2,2\n", nullptr,
     "p.cfg:3: size_mm given twice in [Window00] (first at line 2)"},
    {"colour out of range", "[Window00]\nsize_mm=1,1\nbackground_color=256,0,0\n", nullptr,
     "p.cfg:3: background_color wants R,G,B (each 0 to 255), not \"256,0,0\""},
    {"colour with two numbers", "[Window00]\nsize_mm=1,1\nbackground_color=1,2\n", nullptr,
     "p.cfg:3: background_color wants R,G,B (each 0 to 255), not \"1,2\""},
    {"colour negative", "[Window00]\nsize_mm=1,1\nbackground_color=1,-2,3\n", nullptr,
     "p.cfg:3: background_color wants R,G,B (each 0 to 255), not \"1,-2,3\""},
    {"empty file name", "[Window00]\nsize_mm=1,1\nfile=  // none\n", nullptr,
     "p.cfg:3: file wants the name of a bitmap beside the panel.cfg"},
    {"window section twice", "[Window00]\nsize_mm=1,1\n[window0]\n", nullptr,
     "p.cfg:3: [Window00] given twice (first at line 1)"},
    {"window titled twice", "[Window Titles]\nWindow00=A\nwindow00=B\n", nullptr,
     "p.cfg:3: Window00 titled twice (first at line 2)"},
    {"gauge without y", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 1\n", nullptr,
     "p.cfg:3: gauge00: want module!gauge, x, y[, w[, h]], not \"a!b, 1\""},
    {"gauge with six fields", "[Window00]\nsize_mm=9,9\ngauge00=a!b,1,2,3,4,5\n", nullptr,
     "p.cfg:3: gauge00: want module!gauge, x, y[, w[, h]], not \"a!b,1,2,3,4,5\""},
    {"gauge without its name", "[Window00]\nsize_mm=9,9\ngauge00=KVR_Q11.Asi, 1, 2\n", nullptr,
     "p.cfg:3: gauge00: \"KVR_Q11.Asi\" names no gauge: want module!gauge, x, y[, w[, h]], not \"KVR_Q11.Asi, 1, "
     "2\""},
    {"gauge with an empty name", "[Window00]\nsize_mm=9,9\ngauge00=a! , 1, 2\n", nullptr,
     "p.cfg:3: gauge00: \"a!\": the module and gauge names must not be empty"},
    {"gauge with an empty module", "[Window00]\nsize_mm=9,9\ngauge00=!b, 1, 2\n", nullptr,
     "p.cfg:3: gauge00: \"!b\": the module and gauge names must not be empty"},
    {"gauge x not a number", "[Window00]\nsize_mm=9,9\ngauge00=a!b, x, 2\n", nullptr,
     "p.cfg:3: gauge00: x \"x\" is not a number from 0 to 16384"},
    {"gauge y negative", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 1, -2\n", nullptr,
     "p.cfg:3: gauge00: y \"-2\" is not a number from 0 to 16384"},
    {"gauge x with a plus sign", "[Window00]\nsize_mm=9,9\ngauge00=a!b, +1, 2\n", nullptr,
     "p.cfg:3: gauge00: x \"+1\" is not a number from 0 to 16384"},
    {"gauge x beyond the limit", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 16385, 2\n", nullptr,
     "p.cfg:3: gauge00: x \"16385\" is not a number from 0 to 16384"},
    {"gauge x that overflows", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 99999999999, 2\n", nullptr,
     "p.cfg:3: gauge00: x \"99999999999\" is not a number from 0 to 16384"},
    {"gauge x that a 32-bit number wraps to 16", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 4294967312, 2\n", nullptr,
     "p.cfg:3: gauge00: x \"4294967312\" is not a number from 0 to 16384"},
    {"gauge width in hex", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 1, 2, 0x20\n", nullptr,
     "p.cfg:3: gauge00: width \"0x20\" is not a number from 1 to 4096"},
    {"gauge width empty before a height", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 1, 2, , 5\n", nullptr,
     "p.cfg:3: gauge00: width \"\" is not a number from 1 to 4096"},
    {"gauge height zero", "[Window00]\nsize_mm=9,9\ngauge00=a!b,1,2,10,0\n", nullptr,
     "p.cfg:3: gauge00: height \"0\" is not a number from 1 to 4096"},
    {"gauge number given twice", "[Window00]\nsize_mm=9,9\ngauge00=a!b, 1, 2\nGauge00=a!c, 1, 2\n", nullptr,
     "p.cfg:4: gauge00 given twice in [Window00] (first at line 3)"},
    {"a bad line in a later window", "[Window00]\nsize_mm=9,9\n[Window01]\nsize_mm=9,9\ngauge00=a!b\n", nullptr,
     "p.cfg:5: gauge00: want module!gauge, x, y[, w[, h]], not \"a!b\""},
};

// Results are compared as whole strings: the message when the parse fails, the description when it
// succeeds. After an expected failure the config is not looked at, so nothing here fixes what a
// failed parse leaves in it.
TEST(PanelConfigParse, EachFileHasItsExactOutcome) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that windows from one row cannot show up in the next row's
        // description.
        PanelConfig config;
        // The parser is handed the text alone, so the name that opens its messages has to be set
        // before the call.
        config.path = "p.cfg";
        const std::string error = parse_panel_config(c.text, config);
        if (c.error) {
            EXPECT_EQ(error, c.error);
        } else {
            // An empty message means success. EXPECT lets the next check run as well, so a wrongly
            // refused row shows both the message and what the config held.
            EXPECT_EQ(error, "");
            EXPECT_EQ(describe(config), c.parsed);
        }
    }
}

// Parsing and choosing are separate steps: the text is parsed first, then window() returns a
// window, or null with the reason in error.
TEST(PanelConfigParse, PicksTheWindowAskedForOrSaysWhichThereAre) {
    const char* two = "[Window Titles]\nWindow00=Main\nWindow02=Overhead\n"
                      "[Window01]\nsize_mm=1,1\n[Window00]\nsize_mm=2,2\n";
    const struct {
        const char* text;
        int number;
        int picked;         // the window's number, or -1
        const char* error;  // when none is picked
    } cases[] = {
        {two, -1, 0, nullptr},  // the lowest-numbered, not the first in the file
        {two, 1, 1, nullptr},
        {two, 0, 0, nullptr},
        {two, 2, -1, "p.cfg:3: Window02 \"Overhead\" is listed in [Window Titles] but has no [Window02] section"},
        {two, 5, -1, "p.cfg: no [Window05] section; the file has [Window01], [Window00]"},
        {"[Window Titles]\nWindow00=Main\n", -1, -1, "p.cfg: no [WindowNN] section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number));
        PanelConfig config;
        config.path = "p.cfg";
        // A title without a section has to pass here, because the gap is reported when that window
        // is asked for. ASSERT ends the whole test, as a lookup after a failed parse would prove
        // nothing.
        ASSERT_EQ(parse_panel_config(c.text, config), "");
        std::string error;
        const WindowConfig* w = config.window(c.number, error);
        if (c.picked >= 0) {
            // Must stop on null, because the next line reads through w. The streamed error then
            // shows why no window came back.
            ASSERT_NE(w, nullptr) << error;
            EXPECT_EQ(w->number, c.picked);
        } else {
            EXPECT_EQ(w, nullptr);
            // The list in the window 5 message follows the file, [Window01] before [Window00],
            // although the choice for -1 goes by number.
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(PanelConfigParse, ReadsTheFileThroughItsUnixPath) {
    const struct {
        std::string path;
        // What follows the path in the message, or empty when the file is read. Null is not
        // allowed, as the loop looks at the first character.
        const char* error;
    } cases[] = {
        {std::string(EXAMPLES_DIR) + "/panel.cfg", ""},
        {std::string(EXAMPLES_DIR) + "/no_such_panel.cfg",
         ": cannot open the panel file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PanelConfig config;
        const std::string error = read_panel_config(c.path, config);
        if (!*c.error) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(config.path, c.path);
            // Guards windows[0] below, which would be out of bounds on an empty list. The counts
            // describe the example panel.cfg itself, one window with three gauges, so editing that
            // file can break this test.
            ASSERT_EQ(config.windows.size(), 1u);
            EXPECT_EQ(config.windows[0].gauges.size(), 3u);
        } else {
            EXPECT_EQ(error, c.path + c.error);
        }
    }
}

}  // namespace
