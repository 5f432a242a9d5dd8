// A panel.cfg as panel designers write it: [Window Titles] and [WindowNN]
// sections, and in each window its size, background and gauge lines.
//
// Section names and keys are case-insensitive, "//" starts a comment, and
// keys and sections the host does not use are accepted and ignored. Numbers
// are plain decimal digits, range-checked by the command line's own parser
// (base/command_numbers.h); every error names the file and line
// ("panel.cfg:12: ...").
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace panelhost {

// Limits on what a window and a placed gauge may measure, in panel pixels.
inline constexpr int MAX_WINDOW_SIDE = 4096;
inline constexpr int MAX_GAUGE_POSITION = 16384;

// One gaugeNN=module!gauge, x, y[, w[, h]] line. Width and height 0: not
// given (the gauge's own size, or its proportions when only w is given).
struct GaugePlacement {
    std::string key;  // "gauge00" as written, lower-cased
    int line = 0;
    std::string module;  // before the '!'
    std::string gauge;   // after it
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowConfig {
    int number = 0;  // NN of [WindowNN]
    int line = 0;    // the section's line
    std::string title;  // from [Window Titles], or empty
    int width = 0;      // size_mm; 0 when not given
    int height = 0;
    int size_line = 0;
    uint8_t color[3] = {0, 0, 0};  // background_color, when color_line is not 0
    int color_line = 0;
    std::string file;              // background bitmap beside the panel.cfg, or empty
    int file_line = 0;
    std::vector<GaugePlacement> gauges;  // in the order listed
};

// WindowNN=title in [Window Titles].
struct WindowTitle {
    int number = 0;
    int line = 0;
    std::string text;
};

struct PanelConfig {
    std::string path;  // as given, for messages
    std::vector<WindowConfig> windows;  // in file order
    std::vector<WindowTitle> titles;

    // [WindowNN] for `number`, or the first (lowest-numbered) for -1; null
    // and `error` set when there is none.
    const WindowConfig* window(int number, std::string& error) const;
};

// Parses `text` into `config` (whose `path` names it in messages). Returns
// the first error, one line, "path:line: what", or empty.
std::string parse_panel_config(std::string_view text, PanelConfig& config);

// Reads and parses the file at `path` (a Unix path is taken through Wine's Z:
// drive).
std::string read_panel_config(const std::string& path, PanelConfig& config);

}  // namespace panelhost
