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
#include "base/words.h"
#include "live/live_panel.h"
#include "module/watchdog.h"
#include "script/recorder.h"
#include "script/run.h"
#include "script/runner.h"
#include "script/scenario_tests.h"
#include "script/steps.h"

using namespace panelhost;

namespace {

// Generous, since a callback may wait on DirectSound.
constexpr int DEFAULT_WATCHDOG_SECONDS = 5;
constexpr int EXIT_STUCK = 5;

// Every line printed here may quote a file (a panel or scenario file, a
// module's names): printable() keeps it one whole line whatever the file held.
int usage_error(const std::string& message) {
    fprintf(stderr, "panelhost: %s\n%s", printable(message).c_str(), usage_text().c_str());
    return 2;
}

int error(const std::string& message) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: %s\n", printable(message).c_str());
    return 1;
}

// A command line's usage error shows the usage text; a scenario file's error
// is its one line, FILE:LINE: ...
int read_error(const ReadError& e) {
    if (!e.in_file) return usage_error(e.message);
    fprintf(stderr, "panelhost: %s\n", printable(e.message).c_str());
    return 2;
}

int report(const Outcome& o) {
    if (o.usage) return usage_error(o.message);
    if (o.status != 2) return error(o.message);
    fflush(stdout);
    fprintf(stderr, "panelhost: %s\n", printable(o.message).c_str());
    return 2;
}

// A gauge callback that has not returned: its thread cannot be stopped
// safely, so nothing more of the host runs, not even the gauges' kill.
void end_stuck(const std::string& line) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: %s\n", printable(line).c_str());
    fflush(stderr);
    OutputFile::end_all_on_crash();
    TerminateProcess(GetCurrentProcess(), EXIT_STUCK);
}

int run(int argc, char** argv) {
    Run run;
    // The ./panelhost wrapper takes animations' frames from here and makes the GIFs.
    if (const char* folder = getenv("PANELHOST_ANIMATIONS"); folder && *folder) run.animation_folder = folder;
    if (ReadError e = read_command_line(argc, argv, run)) return read_error(e);
    if (run.help) {
        fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (ReadError e = check_run(run)) return read_error(e);
    // Before the gauges' host, so it outlives every call into a gauge.
    Watchdog watchdog(std::chrono::seconds(run.watchdog >= 0 ? run.watchdog : DEFAULT_WATCHDOG_SECONDS), end_stuck);
    if (!run.tests.empty()) return run_scenario_tests(run, stdout, stderr);

    Runner runner(run, stdout, stderr, stderr);
    if (Outcome o = runner.open(); !o) return report(o);
    if (Outcome o = runner.run_steps(); !o) return report(o);
    if (run.serve) {
        Recorder recorder;
        if (!run.record.empty())
            if (Status st = recorder.start(run.record, run, *runner.panel(), runner.updated_on_its_own()); !st)
                return error(st.error);
        LiveOptions live;
        if (run.port >= 0) live.port = uint16_t(run.port);
        if (run.rate) live.rate = run.rate;
        live.recorder = run.record.empty() ? nullptr : &recorder;
        live.watchdog = &watchdog;
        const Status served = serve_live_panel(*runner.panel(), live, stdout);
        // The recording holds the session however it ended.
        if (Status st = recorder.finish(); !st) return error(st.error);
        if (!served) return error(served.error);
    }
    if (Outcome o = runner.finish(); !o) return report(o);
    return runner.failures().empty() ? 0 : 1;
}

}  // namespace

// A gauge that faults takes the host down; say so in one line rather than
// leaving it to Wine's crash dump.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: exception 0x%08lX at address 0x%08lX in a gauge or the host\n",
            info->ExceptionRecord->ExceptionCode,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
    fflush(stderr);
    OutputFile::end_all_on_crash();
    ExitProcess(4);
}

// A C++ exception that cannot be caught (one thrown where nothing may
// unwind) would end in abort(), whose status 3 means a missing service slot:
// it is an error like any other.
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
    ExitProcess(1);
}

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(report_crash);
    std::set_terminate(report_terminate);
    int status = 1;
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
