// --test FILE...: each scenario file run as one test, in a host of its own
// (a PanelHost made for it alone; its gauges are killed and its modules
// unloaded before the next file), reported a line a file and as JUnit XML.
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
    Result stopped;                 // what stopped the run early, if anything
    double seconds = 0;
    bool passed() const { return failures.empty() && stopped.ok(); }
};

// Every file of `run.tests` is read and checked first: a file with errors
// prints them, one line each on `err`, and nothing is run (Exit::Usage).
// Otherwise each runs in turn and `out` gets a line a file, its failures, and
// "N passed, N failed"; with run.junit the same is written as JUnit XML.
// Returns the exit status: Exit::Done when every file passed, else Exit::Error.
Exit run_scenario_tests(const Run& run, FILE* out, FILE* err);

// The results as JUnit XML: a testsuite of one testcase a file, a <failure>
// for each failed expectation and an <error> for what stopped one.
std::string junit_xml(const std::vector<ScenarioResult>& results);

}  // namespace panelhost
