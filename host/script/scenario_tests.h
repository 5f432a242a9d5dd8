// --test FILE...: each scenario file run as one test, in a process of its
// own (test_processes.h), --jobs N of them at once, and reported in the order
// the files were given: a line a file on the console, and as JUnit XML.
// A file whose run stops (a module not found, a line that does not parse, a
// gauge that faults, calls a slot the host lacks or never returns) is an
// error of that file alone; every other file still runs.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "script/run.h"
#include "script/runner.h"

namespace panelhost {

struct ScenarioResult {
    std::string file;
    std::vector<Failure> failures;  // the expectations that failed
    Result stopped;                 // what stopped its run, if anything, and the status it ended with
    std::vector<std::string> said;  // what its run printed on the side: its warnings
    double seconds = 0;
    bool timed_out = false;  // its run had not ended within --test-timeout, and was ended
    bool passed() const { return failures.empty() && stopped.ok(); }
};

// With run.test_worker, the one file of run.tests run in this process, its
// records written to `out` (test_records.h). Otherwise every file (of the
// share --shard picks) run in a worker of its own: `out` gets a line a file,
// its failures, and "N passed, N failed"; `err` what the runs warned of; with
// run.junit the same as JUnit XML. Returns the exit status: Exit::Done when
// every file passed, else Exit::Error (a worker: its run's own).
Exit run_scenario_tests(const Run& run, FILE* out, FILE* err);

// The files --shard K/N picks, in the order given: the K-th of N equal
// shares of them sorted by path. Every file without it.
std::vector<std::string> shard_files(const Run& run);

// Text as XML and HTML hold it: markup escaped, control characters and
// bytes that are not UTF-8 (a gauge's names are its own bytes) as '?'.
std::string markup_text(const std::string& s);

// The results as JUnit XML: a testsuite of one testcase a file, a <failure>
// for each failed expectation and an <error> for what stopped one.
std::string junit_xml(const std::vector<ScenarioResult>& results);

}  // namespace panelhost
