// panelhost's one step language. The command line (`--set 61=250`), a
// scenario file (`set 61=250`, one step a line) and the live recorder's files
// are all written in it: one table names every step and setting, says where
// it may stand and what its value looks like, and the command line's reader,
// the scenario file's reader, the recorder's writer and the usage text are
// all made from it.
#pragma once

#include <stdint.h>

#include <span>
#include <string>
#include <string_view>

namespace panelhost {

enum class Op {
    // Settings: said once for the whole run, wherever they stand.
    Module, Panel, Gauges, Window, Rate, Serve, Record, Scenario, Test, Junit, UpdateExpected, Trace, PrintVars,
    PrintKeys, Sound, Watchdog, Help,
    // Steps: run in the order given.
    Provide, Set, Var, Update, Generate, Query, Gauge, Click, Png, KillInstall, Wait, Expect, ExpectKey, ExpectPng,
    Tolerance, Animate, AnimateEnd,
};

// Where an entry may stand.
enum Place : unsigned { ON_COMMAND_LINE = 1, IN_FILE = 2, ANYWHERE = 3 };

enum class Arity {
    None,      // --query
    One,       // --set ID=VALUE
    Optional,  // --serve [PORT]: the next argument, unless it is an option
    Many,      // --test FILE...: every argument up to the next option
};

struct StepKind {
    Op op;
    const char* name;   // "set": --set on the command line, "set" in a file
    const char* value;  // the value as the usage shows it, "ID=VALUE"; "" for none
    Arity arity;
    unsigned places;
    bool step;  // a step, run in order; else a setting of the run
    bool path;  // the value names a file or folder: in a file, relative to the file's folder
    const char* help;  // lines of the usage text, '\n' between them
};

std::span<const StepKind> step_table();
const StepKind& kind_of(Op op);
const StepKind* find_kind(std::string_view name);  // by name, without "--"; null if none

// One step or setting as read, with what its value says.
struct Step {
    const StepKind* kind = nullptr;
    std::string value;  // as written
    std::string path;   // a path value as the host opens it: a file's own relative to its folder
    std::string where;  // "FILE:LINE", or "argument N" on the command line
    bool in_file = false;  // read from a scenario file
    // Read from the value by read_step_value.
    uint32_t id = 0;      // set: the variable; expect-key: the event; generate: the value
    int64_t number = 0;   // provide, var, expect: the value; update: the count; wait: ms; gauge: N;
                          // click: x; expect-key: the count; tolerance: the pixels allowed
    int64_t number2 = 0;  // click: y
    double real = 0;      // set: the value; tolerance: the colour threshold
    std::string name;     // provide, var, expect: the variable's name

    Op op() const { return kind->op; }
};

// Reads `step.value` by its kind into the fields above: empty, or why not,
// naming the step as `label` does ("--set" on the command line, "set" in a
// file). What depends on the rest of the run (a click's range in a panel
// window, a picture that must exist) is checked with the whole run.
std::string read_step_value(Step& step, const std::string& label);

// A step's line in a scenario file: "set 61=250", "query".
std::string step_line(Op op, const std::string& value = {});

// The value text of `set` that reads back as exactly `value`.
std::string real_text(double value);

// panelhost --help.
std::string usage_text();

}  // namespace panelhost
