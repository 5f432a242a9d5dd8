// The processes --test runs its scenario files in: each file in a
// panelhost.exe of its own (a --test-worker), so that a gauge that faults,
// calls a slot the host lacks or hangs ends only the run of its own file.
//
// A process takes tens of milliseconds to start (more under Wine) but runs
// a file in about as many, so processes are started ahead, a few at once,
// and each waits, ready, for the file it is handed. Every process started is
// in one job object that ends them all if the --test itself ends.
//
//   TestProcesses processes(jobs, files);      // starts the first ones
//   WorkerRun r = processes.run(args);         // from any thread: a ready process handed its arguments
#pragma once

#include <stddef.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace panelhost {

// How one worker's run went.
struct WorkerRun {
    std::string not_started;  // why no process could be started for it; else empty
    unsigned long exit = 0;   // its process's exit status
    std::string out;          // its standard output: its records
    std::string err;          // its standard error: its warnings, and the last words of one that ended early
    std::string at;           // where it last said it stood, in its place page; empty if it said none there
    double seconds = 0;       // from its arguments handed over to its end
    bool timed_out = false;   // it had not ended within its time limit, and was ended
};

class TestProcesses {
public:
    // Starts processes for `files` runs in all, keeping enough started ahead
    // for `jobs` runs at once.
    TestProcesses(int jobs, size_t files);
    ~TestProcesses();
    TestProcesses(const TestProcesses&) = delete;
    TestProcesses& operator=(const TestProcesses&) = delete;

    // A started process handed `args` (its command line after
    // --test-worker), waited for to its end, or ended after `limit_ms`
    // (0: no limit).
    WorkerRun run(const std::vector<std::string>& args, unsigned long limit_ms = 0);

private:
    struct Process;
    void start_ahead();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Process>> ready_;
    size_t to_start_;
    size_t starting_ = 0;
    size_t ahead_;
    bool ending_ = false;
    void* job_ = nullptr;  // HANDLE of the job object
    std::string exe_;
    std::vector<std::thread> starters_;
};

}  // namespace panelhost
