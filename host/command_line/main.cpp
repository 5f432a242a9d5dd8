// panelhost: previews and scripts gauge modules headlessly.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <exception>
#include <new>
#include <string>

#include "base/output_file.h"
#include "base/watchdog.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "live/live_panel.h"
#include "script/recorder.h"
#include "script/run.h"
#include "script/runner.h"
#include "script/scenario_tests.h"
#include "script/steps.h"
#include "script/test_records.h"

using namespace panelhost;

namespace {

// Generous, since a callback may wait on DirectSound.
constexpr int DEFAULT_WATCHDOG_SECONDS = 5;

// How the user ran the host, for "see ... --help": the ./panelhost
// wrapper says how it was called; run alone, the program's own name.
std::string command_name() {
    if (const char* command = getenv("PANELHOST_COMMAND"); command && *command) return command;
    char exe[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    return n && n < sizeof exe ? base_name(std::string(exe, n)) : "panelhost.exe";
}

// The one line of what went wrong, and its exit status. A command line's
// usage error is its line and where the usage is, so that the line is not
// lost above the usage text; a scenario file's is its one line,
// FILE:LINE: ... Every line printed here may quote a file (a panel or
// scenario file, a module's names): printable() keeps it one whole line
// whatever the file held.
int report(const Result& r) {
    fflush(stdout);
    if (r.usage)
        fprintf(stderr, "panelhost: %s\nsee %s --help\n", printable(r.error).c_str(),
                printable(command_name()).c_str());
    else if (r.exit == Exit::Usage)
        fprintf(stderr, "panelhost: %s\n", printable(r.error).c_str());
    else
        fprintf(stderr, "panelhost: error: %s\n", printable(r.error).c_str());
    return r.exit_status();
}

// A gauge callback that has not returned: its thread cannot be stopped
// safely, so nothing more of the host runs, not even the gauges' kill.
void end_stuck(const std::string& line) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: %s\n", printable(line).c_str());
    fflush(stderr);
    OutputFile::end_all_on_crash();
    TerminateProcess(GetCurrentProcess(), exit_code(Exit::Stuck));
}

// A --test worker's arguments, from its standard input (script/test_records.h).
Result read_worker_arguments(Run& run) {
    constexpr size_t MAX_INPUT = 1u << 20;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (text.size() < MAX_INPUT && ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    std::vector<std::string> args;
    if (std::string why = read_worker_input(text, args); !why.empty())
        return usage_error("--test-worker's input: " + why, false);
    return read_arguments(args, run);
}

int run(int argc, char** argv) {
    Run run;
    if (Result r = read_command_line(argc, argv, run); !r) return report(r);
    // A worker of --test takes the rest of its command line from its input.
    if (run.test_worker)
        if (Result r = read_worker_arguments(run); !r) return report(r);
    if (run.help) {
        fputs(usage_text().c_str(), stdout);
        return exit_code(Exit::Done);
    }
    if (Result r = check_run(run); !r) return report(r);
    // Before the gauges' host, so it outlives every call into a gauge.
    Watchdog watchdog(std::chrono::seconds(run.watchdog >= 0 ? run.watchdog : DEFAULT_WATCHDOG_SECONDS), end_stuck);
    if (!run.tests.empty()) return exit_code(run_scenario_tests(run, stdout, stderr));

    Runner runner(run, stdout, stderr, stderr);
    if (Result r = runner.open(); !r) return report(r);
    if (Result r = runner.run_steps(); !r) return report(r);
    if (run.serve) {
        Recorder recorder;
        if (!run.record.empty())
            if (Result r = recorder.start(run.record, run, *runner.panel(), runner.updated_on_its_own()); !r)
                return report(r);
        LiveOptions live;
        if (run.port >= 0) live.port = uint16_t(run.port);
        if (run.rate) live.rate = run.rate;
        live.recorder = run.record.empty() ? nullptr : &recorder;
        live.watchdog = &watchdog;
        const Result served = serve_live_panel(*runner.panel(), live, stdout);
        // The recording holds the session however it ended.
        if (Result r = recorder.finish(); !r) return report(r);
        if (!served) return report(served);
    }
    if (Result r = runner.finish(); !r) return report(r);
    return exit_code(runner.failures().empty() ? Exit::Done : Exit::Error);
}

}  // namespace

// A gauge that faults takes the host down; say so in one line rather than
// leaving it to Wine's crash dump. The process is ended as the watchdog ends
// it, not by ExitProcess: no module's detach code runs in a process a gauge
// has just broken, and none races Wine's end of the other threads (a fault
// of its own after the line, status 139, 3 runs in 1,200).
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: exception 0x%08lX at address 0x%08lX in a gauge or the host\n",
            info->ExceptionRecord->ExceptionCode,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
    fflush(stderr);
    OutputFile::end_all_on_crash();
    TerminateProcess(GetCurrentProcess(), exit_code(Exit::Fault));
    return EXCEPTION_CONTINUE_SEARCH;
}

// A C++ exception that cannot be caught (one thrown where nothing may
// unwind) would end in abort(), whose status 3 is Exit::MissingSlot's: it is
// an error like any other.
[[noreturn]] void report_terminate() {
    fflush(stdout);
    const char* what = "";
    try {
        if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    fprintf(stderr, "panelhost: error: unexpected C++ exception%s%s\n", *what ? ": " : "", what);
    fflush(stderr);
    ExitProcess(exit_code(Exit::Error));
}

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(report_crash);
    std::set_terminate(report_terminate);
    int status = exit_code(Exit::Error);
    // Out of memory anywhere, or any other exception the host did not expect:
    // one error line and status 1. The messages are written without
    // allocating, since memory may be short.
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc& e) {
        fflush(stdout);
        fprintf(stderr, "panelhost: error: out of memory (%s)\n", e.what());
    } catch (const std::exception& e) {
        fflush(stdout);
        fprintf(stderr, "panelhost: error: unexpected exception: %s\n", e.what());
    } catch (...) {
        fflush(stdout);
        fprintf(stderr, "panelhost: error: unexpected exception\n");
    }
    fflush(stdout);
    return status;
}
