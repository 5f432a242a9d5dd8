// What one run of panelhost is: the modules or the panel it loads, its
// settings and its steps in order, read from the command line and from
// scenario files through the one step table (steps.h), and checked whole
// before anything is loaded.
//
//   Run run;
//   Result r = read_command_line(argc, argv, run);   // --scenario FILE read in place
//   if (!r) ...                                      // a usage error, or FILE:LINE: ... of a file
//   r = check_run(run);
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "panel/panel.h"
#include "script/steps.h"

namespace panelhost {

struct Run {
    std::vector<std::string> modules;  // module files, in load order
    bool panel = false;
    PanelOptions panel_options;
    std::vector<Step> steps;  // in the order given, --provide among them
    std::vector<Step> settings;  // each setting as read, for the messages that say where it stood
    int rate = 0;             // updates a second; 0: not given
    bool serve = false;
    int port = -1;            // --serve's; -1: the default
    std::string record;       // --record's file
    std::vector<std::string> tests;  // --test's files
    int jobs = 0;                    // --jobs: files at once; 0: the machine's cores
    int test_timeout = -1;           // --test-timeout's seconds a file; -1: DEFAULT_TEST_TIMEOUT
    int shard = 0, shards = 0;       // --shard K/N; 0/0: every file
    std::string output;              // --output's folder; empty: DEFAULT_OUTPUT
    bool report = false;
    std::string junit;
    bool update_expected = false;
    bool test_worker = false;  // --test-worker: a process --test started for one file
    bool trace = false;
    bool print_vars = false;
    bool print_keys = false;
    bool strict = false;  // --strict: a warning is the run's error
    std::string sound;   // --sound's file
    int watchdog = -1;   // --watchdog's seconds; -1: the default
    bool help = false;
};

// The seconds a --test file's run may take, unless --test-timeout says (or
// twice --watchdog's, if longer): far beyond the watchdog's 5 s, for the
// hangs it cannot reach.
inline constexpr int DEFAULT_TEST_TIMEOUT = 600;

// Where a run writes what its failed pictures show, unless --output says.
inline constexpr const char* DEFAULT_OUTPUT = "test-results";
inline std::string output_folder(const Run& run) { return run.output.empty() ? DEFAULT_OUTPUT : run.output; }

// The steps a run holds at most, however many files it reads: a file beyond
// is refused at the line past it, before its steps fill the memory.
inline constexpr size_t MAX_STEPS = 100000;

// Each returns a usage error (Exit::Usage) when the run cannot be read: of the
// command line with its usage text, or "FILE:LINE: ..." of a scenario file.

// The command line, each --scenario FILE's steps read at its place.
Result read_command_line(int argc, char** argv, Run& run);
// The same of arguments given as text: argument N is args[N - 1].
Result read_arguments(const std::vector<std::string>& args, Run& run);

// A scenario file's lines added to `run`: one step or setting a line, as the
// option without its "--", a space and its value; '#' at the start of a line
// or after a blank starts a comment; blank lines are ignored; paths are
// relative to the file's own folder.
Result read_scenario_file(const std::string& path, Run& run);

// What needs the whole run: the settings that go together, the steps that
// depend on the panel or on the wrapper, the pictures expected. `file` names
// the scenario file that is the whole run (--test), so that even its
// run-wide errors name it; empty for the command line.
Result check_run(const Run& run, const std::string& file = {});

// The label a step's messages name it by: "--set" on the command line, "set"
// in a file.
std::string label_of(const Step& step);

}  // namespace panelhost
