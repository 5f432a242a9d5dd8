#include "script/steps.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/command_numbers.h"
#include "base/result.h"
#include "panel/panel_config.h"

namespace panelhost {

namespace {

constexpr StepKind TABLE[] = {
    // The run's settings.
    {Op::Panel, "panel", "PANEL.cfg", Arity::One, ANYWHERE, false, true,
     "load every gauge that a window of PANEL.cfg lists;\n--click and --png then work in the window's pixels"},
    {Op::Gauges, "gauges", "DIR", Arity::One, ANYWHERE, false, true,
     "with --panel: look for modules in DIR too (after the\npanel.cfg's own folder, before dist)"},
    {Op::Window, "window", "N", Arity::One, ANYWHERE, false, false,
     "with --panel: use [WindowNN] (default: the lowest)"},
    {Op::Module, "module", "FILE.gau", Arity::One, IN_FILE, false, true,
     "in a scenario file: load FILE.gau (on the command line\nmodules are named alone)"},
    {Op::Scenario, "scenario", "FILE", Arity::One, ON_COMMAND_LINE, false, true,
     "the steps of scenario FILE, run at this place; FILE may\nalso name the panel or modules, so that it alone is a\nrun"},
    {Op::Test, "test", "FILE...", Arity::Many, ON_COMMAND_LINE, false, true,
     "run each scenario FILE in a host of its own and report\neach as a test: exit 1 if any failed"},
    {Op::Junit, "junit", "OUT.xml", Arity::One, ON_COMMAND_LINE, false, true,
     "with --test: also write the report as JUnit XML"},
    {Op::UpdateExpected, "update-expected", "", Arity::None, ON_COMMAND_LINE, false, false,
     "every --expect-png writes its picture instead of\ncomparing, and passes"},
    {Op::Serve, "serve", "[PORT]", Arity::Optional, ON_COMMAND_LINE, false, false,
     "with --panel: after the steps, run the panel live and\nserve it at http://127.0.0.1:PORT/ (default 8618; 0:\n"
     "any free port) until POST /quit or Ctrl-C"},
    {Op::Rate, "rate", "HZ", Arity::One, ANYWHERE, false, false,
     "updates and draws a second (1 to 1000, default 18): of\n--serve, and the frame time of --animate"},
    {Op::Record, "record", "FILE", Arity::One, ON_COMMAND_LINE, false, true,
     "with --serve: write what the page does into scenario\nFILE, as steps that replay it"},
    // The steps.
    {Op::Provide, "provide", "NAME=VALUE", Arity::One, ANYWHERE, true, false,
     "host registers a 4-byte variable NAME before install"},
    {Op::Set, "set", "ID=VALUE", Arity::One, ANYWHERE, true, false,
     "set host variable ID (0 to 4294967295) to a number"},
    {Op::Var, "var", "NAME=VALUE", Arity::One, ANYWHERE, true, false, "write a registered 4-byte named variable"},
    {Op::Update, "update", "N", Arity::One, ANYWHERE, true, false,
     "N times (0 to 1000000000): update, then draw, every gauge"},
    {Op::Generate, "generate", "VALUE", Arity::One, ANYWHERE, true, false,
     "generate every gauge with a 32-bit unsigned value"},
    {Op::Query, "query", "", Arity::None, ANYWHERE, true, false, "query every gauge"},
    {Op::Gauge, "gauge", "N", Arity::One, ANYWHERE, true, false,
     "pick gauge N (1-based, load order) for --click and --png"},
    {Op::Click, "click", "X,Y", Arity::One, ANYWHERE, true, false,
     "click pixel (X, Y) of the picked gauge, 32-bit signed (of\nthe window)"},
    {Op::Png, "png", "OUT.png", Arity::One, ANYWHERE, true, true,
     "draw the picked gauge (every gauge) and write its frame\n(the window)"},
    {Op::KillInstall, "kill-install", "", Arity::None, ANYWHERE, true, false,
     "kill, install and initialize every gauge again"},
    {Op::Wait, "wait", "MS", Arity::One, ANYWHERE, true, false,
     "pause MS milliseconds (0 to 600000; lets a sound play out)"},
    {Op::Expect, "expect", "NAME=VALUE", Arity::One, ANYWHERE, true, false,
     "expect the named variable NAME to hold VALUE now"},
    {Op::ExpectKey, "expect-key", "EVENT=COUNT", Arity::One, ANYWHERE, true, false,
     "expect key event EVENT to have been sent COUNT times so\nfar"},
    {Op::ExpectPng, "expect-png", "FILE.png", Arity::One, ANYWHERE, true, true,
     "expect the picture --png would write now to match\nFILE.png; else write FILE.actual.png and FILE.diff.png"},
    {Op::Tolerance, "tolerance", "T[,PIXELS]", Arity::One, ANYWHERE, true, false,
     "for the --expect-png after it: pixels differ beyond a\ncolour distance T (0 to 1, default 0.1), and PIXELS of\n"
     "them may (default 0)"},
    {Op::Animate, "animate", "OUT.gif", Arity::One, ANYWHERE, true, true,
     "(the ./panelhost wrapper) from here on, every update's\npicture is a frame of OUT.gif, 1/rate seconds long"},
    {Op::AnimateEnd, "animate-end", "", Arity::None, ANYWHERE, true, false, "end the animation"},
    // What the run prints.
    {Op::Trace, "trace", "", Arity::None, ON_COMMAND_LINE, false, false, "print every callback and service call"},
    {Op::PrintVars, "print-vars", "", Arity::None, ON_COMMAND_LINE, false, false,
     "print the named variables at the end"},
    {Op::PrintKeys, "print-keys", "", Arity::None, ON_COMMAND_LINE, false, false,
     "print the key events at the end (the last 10000)"},
    {Op::Sound, "sound", "OUT.wav", Arity::One, ON_COMMAND_LINE, false, true,
     "(the ./panelhost wrapper under Wine) write what the gauges play"},
    {Op::Watchdog, "watchdog", "SECONDS", Arity::One, ON_COMMAND_LINE, false, false,
     "end the host when a gauge callback has not returned after\nSECONDS (0 to 86400; default 5, 0: never)"},
    {Op::Help, "help", "", Arity::None, ON_COMMAND_LINE, false, false, "this text"},
};

constexpr IntegerRange GAUGE_NUMBER{1, INT32_MAX, "a gauge's number"};
constexpr IntegerRange KEY_EVENT_COUNT{0, 1000000000000, "a count of key events"};
constexpr IntegerRange PIXEL_COUNT{0, INT32_MAX, "a count of pixels"};

// ": why", or nothing when the value had not even the form asked for.
std::string because(const std::string& why) { return why.empty() ? std::string() : ": " + why; }

// `s` in two at `at`, the separator's place; false if it is not there, or
// nothing stands before it.
bool split_at(const std::string& s, size_t at, std::string& a, std::string& b) {
    if (at == std::string::npos || at == 0) return false;
    a = s.substr(0, at);
    b = s.substr(at + 1);
    return true;
}

std::string read_named_value(Step& s, const std::string& label) {
    std::string value, why;
    // At the last '=': a name may hold one.
    if (!split_at(s.value, s.value.rfind('='), s.name, value) ||
        !(why = parse_integer(value, WORD_VALUE, s.number)).empty())
        return label + " wants NAME=VALUE, not " + s.value + because(why);
    return {};
}

}  // namespace

std::span<const StepKind> step_table() { return TABLE; }

const StepKind& kind_of(Op op) {
    for (const StepKind& s : TABLE)
        if (s.op == op) return s;
    abort();  // every Op has its line
}

const StepKind* find_kind(std::string_view name) {
    for (const StepKind& s : TABLE)
        if (name == s.name) return &s;
    return nullptr;
}

std::string read_step_value(Step& s, const std::string& label) {
    std::string a, b, why;
    int64_t n = 0;
    switch (s.op()) {
    case Op::Provide:
    case Op::Var:
    case Op::Expect:
        return read_named_value(s, label);
    case Op::Set:
        if (!split_at(s.value, s.value.find('='), a, b) || !(why = parse_integer(a, VARIABLE_ID, n)).empty() ||
            !(why = parse_real(b, s.real)).empty())
            return label + " wants ID=VALUE, not " + s.value + because(why);
        s.id = uint32_t(n);
        return {};
    case Op::Update:
        if (!(why = parse_integer(s.value, UPDATE_COUNT, s.number)).empty()) return label + " wants a count: " + why;
        return {};
    case Op::Generate:
        if (!(why = parse_integer(s.value, UNSIGNED_WORD, n)).empty()) return label + " wants a 32-bit value: " + why;
        s.id = uint32_t(n);
        return {};
    case Op::Gauge:
        if (!(why = parse_integer(s.value, GAUGE_NUMBER, s.number)).empty()) return label + " wants a gauge: " + why;
        return {};
    case Op::Click:
        if (!split_at(s.value, s.value.find(','), a, b) || !(why = parse_integer(a, PIXEL, s.number)).empty() ||
            !(why = parse_integer(b, PIXEL, s.number2)).empty())
            return label + " wants X,Y, not " + s.value + because(why);
        return {};
    case Op::Wait:
        if (!(why = parse_integer(s.value, WAIT_MS, s.number)).empty()) return label + " wants milliseconds: " + why;
        return {};
    case Op::Watchdog:
        if (!(why = parse_integer(s.value, WATCHDOG_SECONDS, s.number)).empty()) return label + " wants seconds: " + why;
        return {};
    case Op::ExpectKey:
        if (!split_at(s.value, s.value.rfind('='), a, b) || !(why = parse_integer(a, UNSIGNED_WORD, n)).empty() ||
            !(why = parse_integer(b, KEY_EVENT_COUNT, s.number)).empty())
            return label + " wants EVENT=COUNT, not " + s.value + because(why);
        s.id = uint32_t(n);
        return {};
    case Op::Tolerance: {
        const std::string want = label + " wants THRESHOLD[,PIXELS], a colour distance from 0 to 1 and the pixels "
                                         "that may differ beyond it, not " + s.value;
        a = s.value;
        s.number = 0;
        if (size_t comma = s.value.find(','); comma != std::string::npos) {
            a = s.value.substr(0, comma);
            if (!(why = parse_integer(s.value.substr(comma + 1), PIXEL_COUNT, s.number)).empty())
                return want + because(why);
        }
        if (a.empty() || (a.size() > 1 && a[0] == '0' && (a[1] == 'x' || a[1] == 'X')) ||
            !(why = parse_real(a, s.real)).empty() || !(s.real >= 0 && s.real <= 1))
            return want + because(why);
        return {};
    }
    case Op::Window: {
        int64_t w = 0;
        if (!parse_decimal(s.value, WINDOW_NUMBER, w).empty()) return label + " wants 0 to 999, not " + s.value;
        s.number = w;
        return {};
    }
    case Op::Rate: {
        int64_t hz = 0;
        if (!parse_decimal(s.value, UPDATE_RATE, hz).empty())
            return label + " wants 1 to 1000 a second, not " + s.value;
        s.number = hz;
        return {};
    }
    case Op::Serve: {
        int64_t port = 0;
        if (!s.value.empty() && !parse_decimal(s.value, PORT_NUMBER, port).empty())
            return label + " wants a port from 0 to 65535, not " + s.value;
        s.number = port;
        return {};
    }
    default:
        if (s.kind->arity != Arity::None && s.value.empty()) return label + " wants " + s.kind->value;
        return {};
    }
}

std::string step_line(Op op, const std::string& value) {
    std::string line = kind_of(op).name;
    if (!value.empty()) line += " " + value;
    return line;
}

std::string real_text(double value) {
    char text[40];
    // The shortest of these that reads back the same double.
    for (int digits : {15, 16, 17}) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string usage_text() {
    std::string u =
        "usage: panelhost MODULE.gau [MODULE.gau...] [options]\n"
        "       panelhost --panel PANEL.cfg [--gauges DIR]... [--window N] [options]\n"
        "       panelhost --scenario FILE [options]\n"
        "       panelhost --test FILE... [--junit OUT.xml] [--update-expected]\n"
        "Loads the modules, installs and initializes every gauge, runs the steps\n"
        "below in the order given, then kills and unloads.\n";
    constexpr size_t COLUMN = 24;
    for (const StepKind& s : TABLE) {
        std::string option = std::string(s.places & ON_COMMAND_LINE ? "  --" : "  ") + s.name;
        if (*s.value) option += std::string(" ") + s.value;
        const std::string indent(COLUMN, ' ');
        std::string help = s.help;
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += COLUMN + 1)
            help.insert(at + 1, indent);
        if (option.size() + 2 > COLUMN)
            u += option + "\n" + indent + help + "\n";
        else
            u += option + std::string(COLUMN - option.size(), ' ') + help + "\n";
    }
    u += "A scenario file holds one step a line, as the option without its leading\n"
         "--, a space and its value (set 61=250), and may name the panel, gauges,\n"
         "window, rate and modules; # starts a comment; its paths are relative to\n"
         "its own folder. A failed expectation prints WHERE: expected ..., and the\n"
         "run goes on to its end, then exits 1.\n"
         "Numbers are decimal, or hexadecimal after 0x; a 4-byte VALUE is -2147483648\n"
         "to 4294967295; a host variable's VALUE may also be inf, -inf or nan.\n"
         "With no --update, --click or --png step, one update and draw is run.\n"
         "A mouse callback gets the clicked pixel's x and y as its two arguments.\n"
         "Exit status:\n";
    for (const ExitStatus& e : EXIT_STATUSES) u += "  " + std::to_string(exit_code(e.exit)) + "  " + e.meaning + "\n";
    return u;
}

}  // namespace panelhost
