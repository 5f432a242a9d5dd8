// panelhost's one step language. The command line (`--set 61=250`), a
// scenario file (`set 61=250`, one step a line), the live panel's JSON
// interface (POST /variable {"id": 61, "value": 250}) and the recorder's
// files all speak it: one table (steps.cpp) names every step and setting,
// where it may stand, and the fields of its value, each with its name, its
// form and its range. Every reader and writer of a step, and the usage text,
// is made from that table.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/command_numbers.h"

namespace panelhost {

enum class Op {
    // Settings: said once for the whole run, wherever they stand.
    Module, Panel, Gauges, Window, Rate, Serve, Record, Scenario, Test, Jobs, Shard, Output, Report, Junit,
    UpdateExpected, TestWorker, TestTimeout, Trace, PrintVars, PrintKeys, Sound, Watchdog, Strict, Help,
    // Steps: run in the order given.
    Provide, Set, Var, Variable, Update, Generate, Query, Gauge, Click, Png, KillInstall, Wait, Expect, ExpectKey,
    ExpectSound, ExpectPng, Tolerance, Animate, AnimateEnd,
};

// The values steps take, each field by its name. A value's parts() are its
// fields in the order they are written, as its kind's fields describe them.
struct NoValue {
    auto parts() { return std::tie(); }
    bool operator==(const NoValue&) const = default;
};
struct Text {  // a path (relative to a scenario file's folder in a file), or other text
    std::string text;
    auto parts() { return std::tie(text); }
    bool operator==(const Text&) const = default;
};
struct Number {  // update N, wait MS, gauge N, ...
    int64_t number = 0;
    auto parts() { return std::tie(number); }
    bool operator==(const Number&) const = default;
};
struct SetValue {  // set ID=VALUE
    int64_t id = 0;
    double value = 0;
    auto parts() { return std::tie(id, value); }
    bool operator==(const SetValue&) const = default;
};
struct NamedValue {  // provide, var, expect NAME=VALUE (4 bytes, signed or as their bit pattern), expect-sound
    std::string name;
    int64_t value = 0;
    auto parts() { return std::tie(name, value); }
    bool operator==(const NamedValue&) const = default;
};
struct Click {  // click X,Y
    int64_t x = 0, y = 0;
    auto parts() { return std::tie(x, y); }
    bool operator==(const Click&) const = default;
};
struct KeyCount {  // expect-key EVENT=COUNT
    int64_t event = 0, count = 0;
    auto parts() { return std::tie(event, count); }
    bool operator==(const KeyCount&) const = default;
};
struct Share {  // shard K/N: the K-th of N shares
    int64_t k = 0, n = 0;
    auto parts() { return std::tie(k, n); }
    bool operator==(const Share&) const = default;
};
struct Tolerance {  // tolerance T[,PIXELS]
    double threshold = 0;
    int64_t pixels = 0;
    auto parts() { return std::tie(threshold, pixels); }
    bool operator==(const Tolerance&) const = default;
};
struct VariableRange {  // variable ID LOW HIGH [LABEL]
    int64_t id = 0;
    double low = 0, high = 0;
    std::string label;
    auto parts() { return std::tie(id, low, high, label); }
    bool operator==(const VariableRange&) const = default;
};
using StepValue =
    std::variant<NoValue, Text, Number, SetValue, NamedValue, Click, KeyCount, Share, Tolerance, VariableRange>;

enum class FieldForm {
    Integer,   // decimal, or 0x and hexadecimal, within `range`: an int64_t
    Decimal,   // decimal digits alone, within `range`, as panel files write numbers: an int64_t
    Real,      // a double: decimal, inf, -inf, nan or a 32-bit 0x integer
    Fraction,  // a double written in decimal, from range.min to range.max
    Name,      // text: a variable's name; quoted when it would not read back bare
    Path,      // text naming a file or folder: in a file, relative to the file's folder
};

struct Field {
    const char* name;     // "x": the JSON interface's key
    const char* shown;    // "X": in the usage text and the messages
    FieldForm form;
    IntegerRange range{};  // of an Integer, Decimal or Fraction
    char before = 0;       // written before it: '=', ',', '/' or ' '; 0 for the first field
    bool optional = false;  // may be left out, with what stands before it: it is then `absent`
    int64_t absent = 0;     // (an integer's; text left out is empty), and so not written
    bool hex = false;  // an Integer written back as 0x..., as key events are named
};

// A kind's value: its fields, and the value they make.
struct ValueForm {
    std::span<const Field> fields;
    StepValue (*make)() = [] { return StepValue(NoValue{}); };
};
template <class V>
constexpr ValueForm form_of(std::span<const Field> fields) {
    return {fields, [] { return StepValue(V{}); }};
}

// Where an entry may stand.
enum Place : unsigned { ON_COMMAND_LINE = 1, IN_FILE = 2, ANYWHERE = 3 };

// A setting acts on the run as it is read (run.cpp); a step runs in its
// place, in order (runner.cpp).
enum class Role { Setting, Step };

enum class Arity {
    None,      // --query
    One,       // --set ID=VALUE
    Optional,  // --serve [PORT]: the next argument, unless it is an option
    Many,      // --test FILE...: every argument up to the next option
};

struct StepKind {
    Op op;
    const char* name;  // "set": --set on the command line, "set" in a file
    Role role;
    unsigned places;
    ValueForm value{};
    // The value's form where a panel window takes it (the live panel's, and
    // with --panel), when that is narrower.
    ValueForm in_panel{};
    bool many = false;  // on the command line, every argument up to the next option
    const char* help = "";  // lines of the usage text, '\n' between them

    Arity arity() const;
    bool takes_path() const;  // its value is one Path
    const ValueForm& panel_form() const { return in_panel.fields.empty() ? value : in_panel; }
};

std::span<const StepKind> step_table();
const StepKind& kind_of(Op op);
const StepKind* find_kind(std::string_view name);  // by name, without "--"; null if none
// The kind that may stand in `places` whose name is nearest to `name`, a
// slip of a key or two away ("clik": click), for "did you mean"; null if
// none is that near.
const StepKind* nearest_kind(std::string_view name, unsigned places);

// One step or setting as read, with what its value says.
struct Step {
    const StepKind* kind = nullptr;
    std::string text;   // the value as written
    StepValue value;    // as read, by the kind's fields
    std::string path;   // a Path value as the host opens it: a file's own relative to its folder
    std::string where;  // "FILE:LINE", or "argument N" on the command line
    std::string file;   // the scenario file it was read from, as named; empty on the command line
    bool in_file = false;  // read from a scenario file

    Op op() const { return kind->op; }
    template <class V>
    const V& as() const { return std::get<V>(value); }
};

// Reads `text` by `form` into `value`: empty, or why not, naming the step as
// `label` does ("--set" on the command line, "set" in a file).
std::string read_value(const ValueForm& form, std::string_view text, StepValue& value, const std::string& label);

// Reads `step.text` by its kind into `step.value`, as above. What depends on
// the rest of the run (a click's range in a panel window, a picture that
// must exist) is checked with the whole run.
std::string read_step_value(Step& step, const std::string& label);

// The value's text that reads back by `form` as exactly `value`.
std::string write_value(const ValueForm& form, const StepValue& value);

// A step's line in a scenario file: "set 61=250", "query".
std::string step_line(Op op, const StepValue& value = NoValue{});

// A scenario file's line as the step language reads it: its comment dropped
// ('#' at its start or after a blank, outside quotes), trimmed, and split at
// its first blank into the step's name and its value. Both empty for a line
// that holds no step.
struct ScenarioLine {
    std::string name, value;
};
ScenarioLine scenario_line(std::string_view line);

// Text in the step language's double quotes: \" \\ \n \r \t, and \xHH
// for every other control byte, so that it reads back whatever it holds.
std::string quoted_text(std::string_view text);
// The quoted text that starts at text[at] (its opening quote) read into
// `out`, `at` moving past its closing quote: empty, or why not.
std::string read_quoted(std::string_view text, size_t& at, std::string& out);

// The value text of a Real that reads back as exactly `value`.
std::string real_text(double value);

// "X,Y", "NAME=VALUE", "T[,PIXELS]": a form as the usage shows it.
std::string form_text(const ValueForm& form);

// Calls `f(field, member)` for each field of `form` and the member of
// `value` it reads into: an int64_t, a double or a std::string.
template <class F>
void for_each_field(const ValueForm& form, StepValue& value, F&& f) {
    std::visit(
        [&](auto& v) {
            std::apply(
                [&](auto&... member) {
                    if (sizeof...(member) != form.fields.size()) abort();  // a row's fields are its value's
                    size_t i = 0;
                    (f(form.fields[i++], member), ...);
                },
                v.parts());
        },
        value);
}

// panelhost --help.
std::string usage_text();

}  // namespace panelhost
