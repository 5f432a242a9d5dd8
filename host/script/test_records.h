// What a --test worker (the panelhost.exe --test starts for one scenario
// file) tells the --test that started it: a line for each thing, on its
// standard output, each field in the step language's double quotes.
//
//   at "FILE:LINE"                   a step begins (or "FILE: while ...")
//   failure "WHERE" "MESSAGE" "SUBJECT" "EXPECTED" "ACTUAL" "DIFF"
//   error "MESSAGE"                  what stopped the run
//
// Where it stands goes into the page its --test made for it
// (worker_place.h), read however the worker ended; only a worker without
// one writes the "at" lines. Every way the process ends flushes stdout (a
// fault, the watchdog, a missing slot), and a failure and an error are
// flushed as they are written, for a worker ended from outside.
#pragma once

#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

#include "script/runner.h"
#include "script/worker_place.h"

namespace panelhost {

// The --test's arguments for a worker, on its standard input: each in
// quotes, a line each, then a blank line.
std::string worker_input(const std::vector<std::string>& args);
// They read back: empty, or why not.
std::string read_worker_input(std::string_view text, std::vector<std::string>& args);

// What a worker's lines said.
struct WorkerReport {
    std::string at;                 // the last place it stood: "FILE:LINE", or "FILE: while ..."
    std::vector<Failure> failures;  // in order
    std::string error;              // what stopped it, if it said
};

// The worker's side: each record written to `out` as it happens.
class RecordWriter : public RunWatch {
public:
    // Its places into this process's page when its --test made one.
    explicit RecordWriter(FILE* out) : out_(out), place_(WorkerPlace::of_this_process()) {}
    void at(const std::string& place);
    void step_begins(const Step& step) override { at(step.where); }
    void failed(const Failure& f) override;
    void error(const std::string& message);

private:
    void write(std::initializer_list<std::string_view> fields);
    FILE* out_;
    WorkerPlace place_;
};

// The --test's side: one line read into `report`. A line that is none of
// these (a gauge's own output, say) is left out.
void read_record(std::string_view line, WorkerReport& report);

}  // namespace panelhost
