/*
 * Reads a panel.cfg into windows, gauge placements and titles, keeping the line number of each so
 * that later errors can point at it. read_panel_config() stores the path, reads the file up to a
 * size limit and passes the text to parse_panel_config(), which uses that path in its messages.
 * PanelConfig::window() then picks the window to show. Both readers return an empty string for
 * success and stop at the first error, when the config may be partly filled.
 */
#include "panel/panel_config.h"

#include <stdio.h>

#include <algorithm>

#include "base/command_numbers.h"
#include "base/regular_file.h"
#include "base/words.h"

namespace panelhost {

namespace {

// In bytes, 1,048,576. A file of exactly this size is still accepted.
constexpr size_t MAX_FILE_SIZE = 1 << 20;

// A carriage return is dropped only at the end, so that CRLF files read like LF ones. The result
// is a view into the caller's text, not a copy.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Gives one field more than there are commas, and keeps empty ones: "1,,2" is three fields and an
// empty string is one. Callers can therefore check the count, and an empty field fails as a
// number.
std::vector<std::string_view> split_fields(std::string_view s) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t at = s.find(',');
        fields.push_back(trim(s.substr(0, at)));
        if (at == std::string_view::npos) return fields;
        s.remove_prefix(at + 1);
    }
}

// Decimal digits alone within [min, max].
bool decimal_in(std::string_view text, int64_t min, int64_t max, int64_t& out) {
    return parse_decimal(text, IntegerRange{min, max, "a number"}, out).empty();
}

// "window12" -> 12; -1 when the name is not "window" and digits.
int window_number(const std::string& name) {
    // Expects a name already in lower case, as both callers pass it.
    if (name.rfind("window", 0) != 0) return -1;
    int64_t n = 0;
    return parse_decimal(std::string_view(name).substr(6), WINDOW_NUMBER, n).empty() ? int(n) : -1;
}

std::string window_name(int number) {
    char text[24];
    // Pads to two digits: 3 gives Window03, 120 gives Window120. The buffer has room for any int.
    snprintf(text, sizeof text, "Window%02d", number);
    return text;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    out.append(s);
    return out += '"';
}

// Reads `count` comma-separated decimals, each within [min, max].
bool parse_numbers(std::string_view value, size_t count, int64_t min, int64_t max, int64_t* out) {
    const auto fields = split_fields(value);
    // A wrong count is refused before any number is read. After a bad number, out may be partly
    // written, so callers use it only on true.
    if (fields.size() != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!decimal_in(fields[i], min, max, out[i])) return false;
    return true;
}

// gaugeNN=module!gauge, x, y[, w[, h]]; empty or what is wrong with it.
std::string parse_gauge_line(std::string_view value, GaugePlacement& g) {
    const auto fields = split_fields(value);
    const std::string shape = "want module!gauge, x, y[, w[, h]], not " + quoted(value);
    if (fields.size() < 3 || fields.size() > 5) return shape;
    // The first '!' separates the names, so any later one belongs to the gauge's name. Neither
    // name can hold a comma, since the fields are split before this.
    const size_t bang = fields[0].find('!');
    if (bang == std::string_view::npos) return quoted(fields[0]) + " names no gauge: " + shape;
    g.module = std::string(trim(fields[0].substr(0, bang)));
    g.gauge = std::string(trim(fields[0].substr(bang + 1)));
    if (g.module.empty() || g.gauge.empty())
        return quoted(fields[0]) + ": the module and gauge names must not be empty";
    // In the order of the fields, so fields[i] is read by numbers[i - 1]: "a!b, 10, 20, 150" sets
    // x, y and width and leaves height as it was. Width and height start at 1, which keeps 0 free
    // to mean "not given" in Panel::lay_out().
    const struct {
        const char* name;
        int64_t min, max;
        int* out;
    } numbers[] = {
        {"x", 0, MAX_GAUGE_POSITION, &g.x},
        {"y", 0, MAX_GAUGE_POSITION, &g.y},
        {"width", 1, MAX_WINDOW_SIDE, &g.width},
        {"height", 1, MAX_WINDOW_SIDE, &g.height},
    };
    for (size_t i = 1; i < fields.size(); ++i) {
        const auto& n = numbers[i - 1];
        int64_t v = 0;
        if (!decimal_in(fields[i], n.min, n.max, v))
            return std::string(n.name) + " " + quoted(fields[i]) + " is not a number from " + std::to_string(n.min) +
                   " to " + std::to_string(n.max);
        *n.out = int(v);
    }
    return {};
}

}  // namespace

// Goes through the text once, a line at a time, with the current section deciding what a key
// means. config.path is left as the caller set it, because the messages begin with it.
std::string parse_panel_config(std::string_view text, PanelConfig& config) {
    config.windows.clear();
    config.titles.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte order mark

    enum { NONE, TITLES, WINDOW, OTHER } section = NONE;
    WindowConfig* window = nullptr;
    int line_number = 0;
    auto at = [&](int line) { return config.path + ":" + std::to_string(line) + ": "; };

    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the numbers match what an editor
        // shows.
        ++line_number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A comment starts at the first // anywhere in the line, even inside a value:
        // "file=a//b.bmp" is read as "file=a".
        if (const size_t comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
        line = trim(line);
        if (line.empty()) continue;

        if (line.front() == '[') {
            // A lone "[" fails here too, since its last character is not "]". The substr() below
            // can thus count on at least two characters.
            if (line.back() != ']') return at(line_number) + "section header " + quoted(line) + " has no closing ]";
            const std::string name = lower_case(trim(line.substr(1, line.size() - 2)));
            // Cleared for every header, so the pointer is set only while the section is WINDOW and
            // is not used after the vector grows.
            window = nullptr;
            if (name == "window titles") {
                section = TITLES;
            } else if (const int number = window_number(name); number >= 0) {
                for (const WindowConfig& w : config.windows)
                    if (w.number == number)
                        return at(line_number) + "[" + window_name(number) + "] given twice (first at line " +
                               std::to_string(w.line) + ")";
                section = WINDOW;
                // The pointer stays good until the next section adds a window.
                config.windows.push_back(WindowConfig{.number = number, .line = line_number});
                window = &config.windows.back();
            } else {
                // Keys in other sections are ignored, but their lines must still have the form
                // key=value.
                section = OTHER;
            }
            continue;
        }

        // Only the first '=' separates, so a value may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return at(line_number) + "want [section], key=value or a // comment, not " + quoted(line);
        const std::string key = lower_case(trim(line.substr(0, equals)));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key.empty()) return at(line_number) + "no key before '=' in " + quoted(line);
        if (section == NONE) return at(line_number) + quoted(line) + " comes before any [section]";

        if (section == TITLES) {
            const int number = window_number(key);
            // Keys here that are not windowNN are skipped without an error.
            if (number < 0) continue;
            for (const WindowTitle& t : config.titles)
                if (t.number == number)
                    return at(line_number) + window_name(number) + " titled twice (first at line " +
                           std::to_string(t.line) + ")";
            config.titles.push_back({number, line_number, std::string(value)});
            continue;
        }
        if (section != WINDOW) continue;
        const std::string in = " in [" + window_name(window->number) + "]";

        // Each window key once; a second one is more likely a slip than a wish.
        auto once = [&](int& first_line) -> std::string {
            // Lines count from 1, so 0 means the key has not been seen. The stored number then
            // doubles as the sign that the key was given, as Panel::open() reads size_line and
            // color_line.
            if (first_line)
                return at(line_number) + key + " given twice" + in + " (first at line " + std::to_string(first_line) +
                       ")";
            first_line = line_number;
            return {};
        };
        if (key == "size_mm") {
            if (std::string e = once(window->size_line); !e.empty()) return e;
            int64_t wh[2];
            if (!parse_numbers(value, 2, 1, MAX_WINDOW_SIDE, wh))
                return at(line_number) + "size_mm wants W,H (each 1 to " + std::to_string(MAX_WINDOW_SIDE) +
                       "), not " + quoted(value);
            window->width = int(wh[0]);
            window->height = int(wh[1]);
        } else if (key == "background_color") {
            if (std::string e = once(window->color_line); !e.empty()) return e;
            int64_t rgb[3];
            if (!parse_numbers(value, 3, 0, 255, rgb))
                return at(line_number) + "background_color wants R,G,B (each 0 to 255), not " + quoted(value);
            for (int i = 0; i < 3; ++i) window->color[i] = uint8_t(rgb[i]);
        } else if (key == "file") {
            if (std::string e = once(window->file_line); !e.empty()) return e;
            if (value.empty()) return at(line_number) + "file wants the name of a bitmap beside the panel.cfg";
            window->file = std::string(value);
        } else if (key.rfind("gauge", 0) == 0 && key.size() > 5 &&
                   std::all_of(key.begin() + 5, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // Keys are compared as text, so gauge1 and gauge01 are two different gauges. They are
            // kept in the order of their lines, not of their numbers, and that order becomes the
            // drawing order.
            for (const GaugePlacement& g : window->gauges)
                if (g.key == key)
                    return at(line_number) + key + " given twice" + in + " (first at line " + std::to_string(g.line) +
                           ")";
            GaugePlacement g{.key = key, .line = line_number};
            if (std::string why = parse_gauge_line(value, g); !why.empty())
                return at(line_number) + key + ": " + why;
            window->gauges.push_back(std::move(g));
        }
        // Every other key (ident, position, visible, ...) is the simulator's.
    }

    // Left until the whole text is read, because size_mm, file and the titles may come in any
    // order. A title whose window has no section is not an error here; window() reports it if that
    // window is asked for.
    for (WindowConfig& w : config.windows) {
        if (!w.size_line && w.file.empty())
            return at(w.line) + "[" + window_name(w.number) + "] has no size_mm=W,H and no file= bitmap to take it from";
        for (const WindowTitle& t : config.titles)
            if (t.number == w.number) w.title = t.text;
    }
    return {};
}

// A negative number picks the lowest-numbered window, so sections 3, 0 and 1 give 0. The pointer
// is into windows and is good only until that list changes.
const WindowConfig* PanelConfig::window(int number, std::string& error) const {
    const WindowConfig* found = nullptr;
    for (const WindowConfig& w : windows)
        if (number < 0 ? (!found || w.number < found->number) : w.number == number) found = &w;
    if (found) return found;
    if (windows.empty()) {
        error = path + ": no [WindowNN] section";
        return nullptr;
    }
    // Only a number of 0 or more gets here: a negative one finds a window whenever there is one. A
    // window that has a title but no section gets its own message, with the title's line.
    for (const WindowTitle& t : titles)
        if (t.number == number) {
            error = path + ":" + std::to_string(t.line) + ": " + window_name(number) + " " + quoted(t.text) +
                    " is listed in [Window Titles] but has no [" + window_name(number) + "] section";
            return nullptr;
        }
    error = path + ": no [" + window_name(number) + "] section; the file has";
    for (size_t i = 0; i < windows.size(); ++i) error += (i ? ", [" : " [") + window_name(windows[i].number) + "]";
    return nullptr;
}

std::string read_panel_config(const std::string& path, PanelConfig& config) {
    // Set before the file is opened, as the parser's messages need it.
    config.path = path;
    File f;
    if (std::string why = open_regular_file(path, "the panel file", f); !why.empty()) return path + ": " + why;
    std::string text;
    // The loop stops once the text has passed the limit, so an oversized file costs at most one
    // chunk more than the limit in memory before it is refused.
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f.get())) > 0 && text.size() <= MAX_FILE_SIZE) text.append(chunk, n);
    // fread() returns 0 both at the end of the file and on an error; without this check a failed
    // read would be parsed as a shorter file.
    if (ferror(f.get())) return path + ": cannot read the panel file";
    if (text.size() > MAX_FILE_SIZE) return path + ": larger than " + std::to_string(MAX_FILE_SIZE) + " bytes";
    return parse_panel_config(text, config);
}

}  // namespace panelhost
