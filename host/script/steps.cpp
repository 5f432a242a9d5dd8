/*
 * Describes the settings and steps of a run as rows of one constant table, and answers lookups
 * from it. Small builder functions make the fields, arrays of fields make up a value's text, and a
 * row ties such a form to a name, the places it may stand and its help. The codec that reads and
 * writes values walks the same fields, so a change of range, separator or default here changes
 * parsing, writing back, error messages and usage text together. Lookups hand out pointers and
 * references into the table, which is constant and lives as long as the program, so they need no
 * order of calls and no clean-up.
 */
#include "script/steps.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/command_numbers.h"
#include "base/result.h"
#include "panel/panel_config.h"

namespace panelhost {

namespace {

// Both bounds of a range belong to it. The text completes a message, as in "LABEL wants a gauge's
// number: why", so it has to read as a noun phrase.
constexpr IntegerRange GAUGE_NUMBER{1, INT32_MAX, "a gauge's number"};
// The bound is past 32 bits, so a count has to stay in 64-bit integers from the range to the
// value's member.
constexpr IntegerRange KEY_EVENT_COUNT{0, 1000000000000, "a count of key events"};
constexpr IntegerRange PLAY_COUNT{0, 1000000000000, "a count of plays"};
constexpr IntegerRange PIXEL_COUNT{0, INT32_MAX, "a count of pixels"};
// Whole bounds serve a fraction too, since they are compared as doubles: 0.1 lies between 0 and 1
// and is taken, 1.5 is refused as out of range.
constexpr IntegerRange COLOUR_DISTANCE{0, 1, "a colour distance"};
constexpr IntegerRange PANEL_PIXEL{0, MAX_WINDOW_SIDE, "a panel pixel"};
constexpr IntegerRange JOB_COUNT{1, 256, "a count of jobs"};
constexpr IntegerRange SHARD_NUMBER{1, 100000, "a shard's number"};
// A range covers one field by itself. A relation between two fields, such as K to N here or LOW to
// HIGH in VARIABLE, has no place in a Field.
constexpr IntegerRange SHARD_COUNT{1, 100000, "a count of shards"};

// A whole number read by parse_integer into an int64_t member. `shown` is the placeholder that
// usage text and error messages print for the field.
constexpr Field integer(const char* name, const char* shown, IntegerRange range) {
    return {.name = name, .shown = shown, .form = FieldForm::Integer, .range = range};
}
// Also lands in an int64_t member, but goes through parse_decimal instead of parse_integer, so the
// two builders are not interchangeable even with the same range.
constexpr Field decimal(const char* name, const char* shown, IntegerRange range) {
    return {.name = name, .shown = shown, .form = FieldForm::Decimal, .range = range};
}
// Carries no range: the text goes straight to parse_real, and no bounds are checked afterwards. A
// field that needs bounds has to be a fraction or a whole number.
constexpr Field real(const char* name, const char* shown) {
    return {.name = name, .shown = shown, .form = FieldForm::Real};
}
// A double with bounds. Reading refuses 0x, inf and nan before it compares the number with the
// range.
constexpr Field fraction(const char* name, const char* shown, IntegerRange range) {
    return {.name = name, .shown = shown, .form = FieldForm::Fraction, .range = range};
}
// Text that may stand bare or in double quotes. Bare and followed by another field, it ends at the
// last separator in the text, so "a=b=3" gives the name "a=b" and the value 3; numbers end at the
// first one.
constexpr Field var_name(const char* name, const char* shown) {
    return {.name = name, .shown = shown, .form = FieldForm::Name};
}
// Read like a name, with a limit on its length in bytes. The field is the same for each kind that
// takes a path; just the placeholder differs.
constexpr Field path(const char* shown) { return {.name = "path", .shown = shown, .form = FieldForm::Path}; }
// `f` written after `before`.
constexpr Field after(char before, Field f) {
    // The reader demands this character in front of the field and also ends the field before it
    // there. `f` is a copy, so a field can be wrapped several times within one expression.
    f.before = before;
    return f;
}
// `f` left out when it is `absent`.
constexpr Field optional(Field f, int64_t absent = 0) {
    // Optional fields have to come last: the reader stops at the first one with no text left, and
    // the writer drops those after the first it leaves out.
    f.optional = true;
    // Used in both directions for int64_t members: the reader stores it when the field is missing,
    // and the writer omits a member equal to it. Text counts as left out when empty and ignores
    // this number; a double has no such handling.
    f.absent = absent;
    return f;
}
// Affects writing alone; reading is the same with or without it. The writer converts the value to
// uint32_t, so the field's range must fit in 32 bits or the upper bits are lost.
constexpr Field in_hex(Field f) {
    f.hex = true;
    return f;
}

// Each value's fields. A new range is an edit here; a new form of value is
// a struct in steps.h and a line here.
constexpr Field PANEL_FILE[] = {path("PANEL.cfg")};
constexpr Field FOLDER[] = {path("DIR")};
constexpr Field MODULE_FILE[] = {path("FILE.gau")};
// Shared by the kinds that name a scenario, whether to read it or, for record, to write it.
constexpr Field SCENARIO_FILE[] = {path("FILE")};
constexpr Field XML_FILE[] = {path("OUT.xml")};
constexpr Field PNG_FILE[] = {path("OUT.png")};
constexpr Field EXPECTED_PNG[] = {path("FILE.png")};
constexpr Field GIF_FILE[] = {path("OUT.gif")};
constexpr Field WAV_FILE[] = {path("OUT.wav")};
constexpr Field WINDOW[] = {decimal("window", "N", WINDOW_NUMBER)};
constexpr Field RATE[] = {decimal("rate", "HZ", UPDATE_RATE)};
// A missing port becomes -1, which keeps it apart from a given 0, the request for any free port.
// With the default `absent` of 0 the two would look alike.
constexpr Field PORT[] = {optional(decimal("port", "PORT", PORT_NUMBER), -1)};
// Example: "FLAG=3" gives the name FLAG and the value 3. A name holding a quote or an equals sign
// is put in quotes when written back.
constexpr Field NAMED[] = {var_name("name", "NAME"), after('=', integer("value", "VALUE", WORD_VALUE))};
constexpr Field SET[] = {integer("id", "ID", VARIABLE_ID), after('=', real("value", "VALUE"))};
// Exactly one blank separates the fields; a second one would make an empty field, which is
// refused. LABEL is last and so runs to the end of the text: "12 0 100 Oil temp" gives id 12, low
// 0, high 100 and the label "Oil temp". Without the label, "12 0 100" still reads, because the
// field that follows HIGH is optional.
constexpr Field VARIABLE[] = {integer("id", "ID", VARIABLE_ID), after(' ', real("low", "LOW")),
                              after(' ', real("high", "HIGH")), optional(after(' ', var_name("label", "LABEL")))};
constexpr Field UPDATES[] = {integer("count", "N", UPDATE_COUNT)};
constexpr Field GENERATED[] = {integer("value", "VALUE", UNSIGNED_WORD)};
constexpr Field GAUGE[] = {integer("gauge", "N", GAUGE_NUMBER)};
constexpr Field CLICK[] = {integer("x", "X", PIXEL), after(',', integer("y", "Y", PIXEL))};
// The form used for a click in the window's pixels. It fills the same Click value as CLICK, but
// with decimal fields and the window's bounds.
constexpr Field PANEL_CLICK[] = {decimal("x", "X", PANEL_PIXEL), after(',', decimal("y", "Y", PANEL_PIXEL))};
constexpr Field WAIT[] = {integer("ms", "MS", WAIT_MS)};
// EVENT is written back in hexadecimal and COUNT in decimal, because in_hex wraps the first field
// alone.
constexpr Field KEY_COUNT[] = {in_hex(integer("event", "EVENT", UNSIGNED_WORD)),
                               after('=', integer("count", "COUNT", KEY_EVENT_COUNT))};
// Fills a NamedValue like NAMED does, but with the wider count range in place of a 4-byte value. A
// "*" is an ordinary name as far as reading goes.
constexpr Field SOUND_COUNT[] = {var_name("name", "BUFFER"), after('=', integer("count", "COUNT", PLAY_COUNT))};
// Example: "0.05,20" gives the threshold 0.05 and 20 pixels; "0.05" alone gives 0 pixels, and a
// value with 0 pixels is written back without the comma.
constexpr Field TOLERANCE[] = {fraction("threshold", "T", COLOUR_DISTANCE),
                               optional(after(',', integer("pixels", "PIXELS", PIXEL_COUNT)))};
constexpr Field WATCHDOG[] = {integer("seconds", "SECONDS", WATCHDOG_SECONDS)};
constexpr Field JOBS[] = {decimal("jobs", "N", JOB_COUNT)};
constexpr Field TEST_TIMEOUT[] = {decimal("seconds", "SECONDS", WATCHDOG_SECONDS)};
// Example: "2/4" gives k = 2 and n = 4.
constexpr Field SHARD[] = {decimal("k", "K", SHARD_NUMBER), after('/', decimal("n", "N", SHARD_COUNT))};

// Stores the path in a Text value, so the fields passed in must be a single text field.
constexpr ValueForm path_form(std::span<const Field> fields) { return form_of<Text>(fields); }

// One row a kind: a new step or setting is a row here, and its action in
// run.cpp (a setting) or runner.cpp (a step).
constexpr StepKind TABLE[] = {
    // The run's settings.
    {.op = Op::Panel, .name = "panel", .role = Role::Setting, .places = ANYWHERE, .value = path_form(PANEL_FILE),
     .help = "load every gauge that a window of PANEL.cfg lists;\n--click and --png then work in the window's pixels"},
    {.op = Op::Gauges, .name = "gauges", .role = Role::Setting, .places = ANYWHERE, .value = path_form(FOLDER),
     .help = "with --panel: look for modules in DIR too (after the\npanel.cfg's own folder, before dist)"},
    {.op = Op::Window, .name = "window", .role = Role::Setting, .places = ANYWHERE, .value = form_of<Number>(WINDOW),
     .help = "with --panel: use [WindowNN] (default: the lowest)"},
    {.op = Op::Module, .name = "module", .role = Role::Setting, .places = IN_FILE, .value = path_form(MODULE_FILE),
     .help = "in a scenario file: load FILE.gau (on the command line\nmodules are named alone)"},
    {.op = Op::Scenario, .name = "scenario", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .value = path_form(SCENARIO_FILE),
     .help = "the steps of scenario FILE, run at this place; FILE may\n"
             "also name the panel or modules, so that it alone is a\n"
             "run"},
    {.op = Op::Test, .name = "test", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .value = path_form(SCENARIO_FILE),
     .many = true,
     .help = "run each scenario FILE as a test, each in a process of\n"
             "its own, and report each: exit 1 if any failed or erred"},
    {.op = Op::Jobs, .name = "jobs", .role = Role::Setting, .places = ON_COMMAND_LINE, .value = form_of<Number>(JOBS),
     .help = "with --test: run N files at once (1 to 256; default: the\nmachine's cores)"},
    {.op = Op::TestTimeout, .name = "test-timeout", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .value = form_of<Number>(TEST_TIMEOUT),
     .help = "with --test: end a file's process, and fail it, when its\n"
             "run has not ended after SECONDS (0 to 86400; default 600,\n"
             "or twice --watchdog's if longer; 0: never): a hang the\n"
             "watchdog cannot reach"},
    {.op = Op::Shard, .name = "shard", .role = Role::Setting, .places = ON_COMMAND_LINE, .value = form_of<Share>(SHARD),
     .help = "with --test: run the K-th of N equal shares of the files,\n"
             "sorted by path; the shares 1/N to N/N run every file once"},
    {.op = Op::Output, .name = "output", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .value = path_form(FOLDER),
     .help = "write each failed picture's .actual.png, .diff.png and\n"
             ".expected.png, and --report's index.html, under DIR\n"
             "(default test-results)"},
    {.op = Op::Report, .name = "report", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .help = "with --test: also write DIR/index.html, every file's result\nand its failed pictures, to open in a browser"},
    {.op = Op::Junit, .name = "junit", .role = Role::Setting, .places = ON_COMMAND_LINE, .value = path_form(XML_FILE),
     .help = "with --test: also write the report as JUnit XML"},
    {.op = Op::UpdateExpected, .name = "update-expected", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .help = "every --expect-png writes its picture instead of\ncomparing, and passes"},
    {.op = Op::TestWorker, .name = "test-worker", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .help = "what --test starts for each file: reads the rest of its\n"
             "command line from the standard input, an argument a\n"
             "line, and reports to the --test that started it"},
    {.op = Op::Serve, .name = "serve", .role = Role::Setting, .places = ON_COMMAND_LINE, .value = form_of<Number>(PORT),
     .help = "with --panel: after the steps, run the panel live and\n"
             "serve it at http://127.0.0.1:PORT/ (default 8618; 0:\n"
             "any free port) until POST /quit or Ctrl-C"},
    {.op = Op::Rate, .name = "rate", .role = Role::Setting, .places = ANYWHERE, .value = form_of<Number>(RATE),
     .help = "updates and draws a second (1 to 1000, default 18): of\n--serve, and the frame time of --animate"},
    {.op = Op::Record, .name = "record", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .value = path_form(SCENARIO_FILE),
     .help = "with --serve: write what the page does into scenario\nFILE, as steps that replay it"},
    // The steps.
    {.op = Op::Provide, .name = "provide", .role = Role::Step, .places = ANYWHERE, .value = form_of<NamedValue>(NAMED),
     .help = "host registers a 4-byte variable NAME before install"},
    {.op = Op::Set, .name = "set", .role = Role::Step, .places = ANYWHERE, .value = form_of<SetValue>(SET),
     .help = "set host variable ID (0 to 4294967295) to a number"},
    {.op = Op::Var, .name = "var", .role = Role::Step, .places = ANYWHERE, .value = form_of<NamedValue>(NAMED),
     .help = "write a registered 4-byte named variable"},
    {.op = Op::Variable, .name = "variable", .role = Role::Step, .places = ANYWHERE,
     .value = form_of<VariableRange>(VARIABLE),
     .help = "name host variable ID's range (LOW below HIGH, both\n"
             "finite) and LABEL, the rest of the line: the live panel's\n"
             "slider spans it and shows the label"},
    {.op = Op::Update, .name = "update", .role = Role::Step, .places = ANYWHERE, .value = form_of<Number>(UPDATES),
     .help = "N times (0 to 1000000000): update, then draw, every gauge"},
    {.op = Op::Generate, .name = "generate", .role = Role::Step, .places = ANYWHERE,
     .value = form_of<Number>(GENERATED),
     .help = "generate every gauge with a 32-bit unsigned value"},
    {.op = Op::Query, .name = "query", .role = Role::Step, .places = ANYWHERE, .help = "query every gauge"},
    {.op = Op::Gauge, .name = "gauge", .role = Role::Step, .places = ANYWHERE, .value = form_of<Number>(GAUGE),
     .help = "pick gauge N (1-based, load order) for --click and --png"},
    {.op = Op::Click, .name = "click", .role = Role::Step, .places = ANYWHERE, .value = form_of<Click>(CLICK),
     .in_panel = form_of<Click>(PANEL_CLICK),
     .help = "click pixel (X, Y) of the picked gauge, 32-bit signed (of\nthe window)"},
    {.op = Op::Png, .name = "png", .role = Role::Step, .places = ANYWHERE, .value = path_form(PNG_FILE),
     .help = "draw the picked gauge (every gauge) and write its frame\n(the window)"},
    {.op = Op::KillInstall, .name = "kill-install", .role = Role::Step, .places = ANYWHERE,
     .help = "kill, install and initialize every gauge again"},
    {.op = Op::Wait, .name = "wait", .role = Role::Step, .places = ANYWHERE, .value = form_of<Number>(WAIT),
     .help = "pause MS milliseconds (0 to 600000; lets a sound play out)"},
    {.op = Op::Expect, .name = "expect", .role = Role::Step, .places = ANYWHERE, .value = form_of<NamedValue>(NAMED),
     .help = "expect the named variable NAME to hold VALUE now"},
    {.op = Op::ExpectKey, .name = "expect-key", .role = Role::Step, .places = ANYWHERE,
     .value = form_of<KeyCount>(KEY_COUNT),
     .help = "expect key event EVENT to have been sent COUNT times so\nfar"},
    {.op = Op::ExpectSound, .name = "expect-sound", .role = Role::Step, .places = ANYWHERE,
     .value = form_of<NamedValue>(SOUND_COUNT),
     .help = "expect the gauges' sound BUFFER (the name of its WAVE\n"
             "resource, or * for all) to have started COUNT times\n"
             "so far"},
    {.op = Op::ExpectPng, .name = "expect-png", .role = Role::Step, .places = ANYWHERE,
     .value = path_form(EXPECTED_PNG),
     .help = "expect the picture --png would write now to match\n"
             "FILE.png; else write FILE.actual.png and FILE.diff.png"},
    {.op = Op::Tolerance, .name = "tolerance", .role = Role::Step, .places = ANYWHERE,
     .value = form_of<Tolerance>(TOLERANCE),
     .help = "for the --expect-png after it: pixels differ beyond a\n"
             "colour distance T (0 to 1, default 0.1), and PIXELS of\n"
             "them may (default 0)"},
    {.op = Op::Animate, .name = "animate", .role = Role::Step, .places = ANYWHERE, .value = path_form(GIF_FILE),
     .help = "from here on, every update's picture is a frame of\n"
             "OUT.gif, 1/rate seconds long"},
    {.op = Op::AnimateEnd, .name = "animate-end", .role = Role::Step, .places = ANYWHERE, .help = "end the animation"},
    // What the run prints.
    {.op = Op::Trace, .name = "trace", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .help = "print every callback and service call"},
    {.op = Op::PrintVars, .name = "print-vars", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .help = "print the named variables at the end"},
    {.op = Op::PrintKeys, .name = "print-keys", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .help = "print the key events at the end (the last 10000)"},
    {.op = Op::Sound, .name = "sound", .role = Role::Setting, .places = ON_COMMAND_LINE, .value = path_form(WAV_FILE),
     .help = "write what the gauges play through DirectSound, mixed as\n"
             "it plays them, into OUT.wav (44100 Hz, 16-bit stereo)"},
    {.op = Op::Watchdog, .name = "watchdog", .role = Role::Setting, .places = ON_COMMAND_LINE,
     .value = form_of<Number>(WATCHDOG),
     .help = "end the host when a gauge callback has not returned after\nSECONDS (0 to 86400; default 5, 0: never)"},
    {.op = Op::Strict, .name = "strict", .role = Role::Setting, .places = ANYWHERE,
     .help = "make every warning an error: a gauge's oddities at\n"
             "install, what it did wrong with DirectSound"},
    {.op = Op::Help, .name = "help", .role = Role::Setting, .places = ON_COMMAND_LINE, .help = "this text"},
};

}  // namespace

// The order of the rows is also the order in which the usage text lists them.
std::span<const StepKind> step_table() { return TABLE; }

// The reference points into the table, so it may be kept and its address compared.
const StepKind& kind_of(Op op) {
    for (const StepKind& s : TABLE)
        if (s.op == op) return s;
    // An Op added without a row still compiles and ends the process here, at its first lookup.
    abort();  // every Op has its row
}

// Matches the whole name, case included, without leading dashes, and gives null for an unknown
// one. It doesn't look at `places`: "jobs" is found even when it was read from a scenario file, so
// whether a kind may stand there is a separate question.
const StepKind* find_kind(std::string_view name) {
    for (const StepKind& s : TABLE)
        if (name == s.name) return &s;
    return nullptr;
}

namespace {

// The edits that make `a` into `b`: a letter added, dropped, changed, or two
// side by side swapped (the optimal string alignment distance), case aside.
size_t edits(std::string_view a, std::string_view b) {
    // Folds ASCII letters alone and leaves other bytes as they are, independent of the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // d[i][j] is the number of edits from the first i letters of `a` to the first j of `b`. The
    // extra row and column stand for the empty prefix.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Reaching an empty prefix drops each letter, and starting from one adds each letter.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            // In turn: drop a letter of `a`, add one of `b`, or change one into the other, which
            // costs nothing when they are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // The swap makes "udpate" one edit from "update", not two. Both indexes must be past 1
            // here, or the unsigned subtraction of 2 would wrap around.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

// `places` is a set of bits, and a row qualifies when it shares at least one, so a suggestion can
// be used where the name was written. Null means that nothing is close enough.
const StepKind* nearest_kind(std::string_view name, unsigned places) {
    // Beyond a slip or two, or for a name far longer than any, no guess.
    constexpr size_t MOST_EDITS = 2, LONGEST = 40;
    // The length limit also bounds the work, as the edit table grows with the name's length and is
    // built anew for each row compared.
    if (name.empty() || name.size() > LONGEST) return nullptr;
    const StepKind* nearest = nullptr;
    // Starting one above the limit lets the single comparison with `least` enforce the limit too.
    size_t least = MOST_EDITS + 1;
    for (const StepKind& s : TABLE) {
        if (!(s.places & places)) continue;
        const size_t n = edits(name, s.name);
        // Fewer edits than half the shorter name holds: a short name is near one slip away.
        if (n < least && n < std::min(name.size(), strlen(s.name)) / 2 + 1) {
            // With three letters the bound is 3 / 2 + 1 = 2, so one edit passes: "pgn" finds
            // "png". From four letters on the bound is at least 3 and two edits pass. A single
            // letter gives 1, which allows no edit. As `n` must be strictly less, the earlier row
            // wins a tie.
            least = n;
            nearest = &s;
        }
    }
    return nearest;
}

// Derived from the fields, so a row cannot disagree with its own form. Fields are tested for
// emptiness first because front() needs one. The first field alone decides between Optional and
// One: serve may stand without a value, while tolerance needs one although its PIXELS may be
// missing.
Arity StepKind::arity() const {
    if (value.fields.empty()) return Arity::None;
    if (many) return Arity::Many;
    return value.fields.front().optional ? Arity::Optional : Arity::One;
}

// True for a value that is a path and nothing else; a form that mixed a path with other fields
// would give false.
bool StepKind::takes_path() const { return value.fields.size() == 1 && value.fields[0].form == FieldForm::Path; }

// Builds the option list from the table on each call, so a new row shows up without an edit here.
// The synopsis above it and the notes below are fixed text and have to be kept in step by hand.
std::string usage_text() {
    std::string u =
        "usage: panelhost MODULE.gau [MODULE.gau...] [options]\n"
        "       panelhost --panel PANEL.cfg [--gauges DIR]... [--window N] [options]\n"
        "       panelhost --scenario FILE [options]\n"
        "       panelhost --test FILE... [--jobs N] [--shard K/N] [--output DIR] [--report]\n"
        "                 [--junit OUT.xml] [--update-expected] [--test-timeout SECONDS]\n"
        "Loads the modules, installs and initializes every gauge, runs the steps\n"
        "below in the order given, then kills and unloads.\n";
    // The column where help text starts, counted from 0.
    constexpr size_t COLUMN = 24;
    for (const StepKind& s : TABLE) {
        // A kind that cannot stand on the command line, such as module, is listed without dashes,
        // the way a scenario file writes it.
        std::string option = std::string(s.places & ON_COMMAND_LINE ? "  --" : "  ") + s.name;
        // A kind without fields has an empty form and gets no trailing blank. Serve becomes
        // "--serve [PORT]", and test, which takes many, "--test FILE...".
        if (const std::string form = form_text(s.value); !form.empty())
            option += " " + form + (s.many ? "..." : "");
        const std::string indent(COLUMN, ' ');
        std::string help = s.help;
        // Indents each further line of the help. The step of COLUMN + 1 passes the line break and
        // the blanks just inserted, so the search goes on at the next line's text.
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += COLUMN + 1)
            help.insert(at + 1, indent);
        // At least two blanks must separate option and help. "  --panel PANEL.cfg" has 19
        // characters and is padded to 24; "  --test-timeout SECONDS" has 24 already, so its help
        // moves to a line of its own.
        if (option.size() + 2 > COLUMN)
            u += option + "\n" + indent + help + "\n";
        else
            u += option + std::string(COLUMN - option.size(), ' ') + help + "\n";
    }
    u += "A scenario file holds one step a line, as the option without its leading\n"
         "--, a space and its value (set 61=250), and may name the panel, gauges,\n"
         "window, rate and modules; # starts a comment; its paths are relative to\n"
         "its own folder. A name or path that would not read back bare is written\n"
         "in double quotes, with \\\" \\\\ \\n \\r \\t \\xHH in them: var \"x #y\"=1.\n"
         "A failed expectation prints WHERE: expected ..., and the\n"
         "run goes on to its end, then exits 1.\n"
         "Numbers are decimal, or hexadecimal after 0x; a 4-byte VALUE is -2147483648\n"
         "to 4294967295; a host variable's VALUE may also be inf, -inf or nan.\n"
         "With no --update, --click or --png step, one update and draw is run.\n"
         "A mouse callback gets the clicked pixel's x and y as its two arguments.\n"
         "Exit status:\n";
    // Taken from the shared list of exit statuses, so the numbers printed come from exit_code and
    // aren't repeated here.
    for (const ExitStatus& e : EXIT_STATUSES) u += "  " + std::to_string(exit_code(e.exit)) + "  " + e.meaning + "\n";
    return u;
}

}  // namespace panelhost
