#include "script/scenario_tests.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/output_file.h"
#include "base/regular_file.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "script/html_report.h"
#include "script/test_processes.h"
#include "script/test_records.h"

namespace panelhost {

namespace {

// The run of one file in this process, told to `watch` as it goes, its
// error too.
ScenarioResult run_one(const Run& file_run, const std::string& file, FILE* err, RecordWriter& watch) {
    ScenarioResult result{.file = file};
    const auto start = std::chrono::steady_clock::now();
    {
        Runner runner(file_run, nullptr, err, nullptr, &watch);
        watch.at(file + ": while its gauges were loaded, installed and initialized");
        result.stopped = runner.open();
        if (result.stopped) result.stopped = runner.run_steps();
        // Told before the host's own end kills what is installed and unloads,
        // as when a run of the command line stops: a fault there ends the
        // process, and the error that came first is still known.
        if (!result.stopped) watch.error(result.stopped.error);
        watch.at(file + ": after its last step, while its gauges were killed and unloaded");
        if (result.stopped) {
            result.stopped = runner.finish();
            if (!result.stopped) watch.error(result.stopped.error);
        }
        result.failures = runner.failures();
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// A worker: the one file run here, its records on `out`.
Exit run_worker(const Run& run, FILE* out, FILE* err) {
    RecordWriter records(out);
    const std::string& file = run.tests.front();
    Run file_run;
    file_run.update_expected = run.update_expected;
    file_run.strict = run.strict;
    file_run.output = run.output;
    Result read = read_scenario_file(file, file_run);
    if (read) read = check_run(file_run, file);
    if (!read) {
        records.error(read.error);
        return read.exit;
    }
    const ScenarioResult r = run_one(file_run, file, err, records);
    fflush(out);
    if (!r.stopped) return r.stopped.exit;
    return r.failures.empty() ? Exit::Done : Exit::Error;
}

const ExitStatus* status_named(DWORD status) {
    for (const ExitStatus& e : EXIT_STATUSES)
        if (DWORD(exit_code(e.exit)) == status) return &e;
    return nullptr;
}

// Text's lines, each without its line break (a Windows program's text ends
// its lines in \r\n).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at - (end > at && text[end - 1] == '\r')));
        at = end + 1;
    }
    return lines;
}

// What a worker's run came to, from what it wrote and how it ended;
// `limit` the seconds it had.
ScenarioResult result_of(const std::string& file, WorkerRun& w, int limit) {
    ScenarioResult result{.file = file, .seconds = w.seconds, .timed_out = w.timed_out};
    if (!w.not_started.empty()) {
        result.stopped = Result{"cannot start a process for it: " + w.not_started};
        return result;
    }
    WorkerReport report;
    for (const std::string& line : lines_of(w.out)) read_record(line, report);
    if (!w.at.empty()) report.at = w.at;
    result.failures = std::move(report.failures);
    // Its last words on the side, when it ended without its own record of
    // why (a fault, the watchdog, a missing slot end the process at once);
    // every other line it printed (warnings) is kept with its result.
    const std::string_view prefix = "panelhost: ", warning = "warning: ", error = "error: ";
    std::string last_words;
    for (const std::string& line : lines_of(w.err)) {
        const bool ours = line.rfind(prefix, 0) == 0;
        if (ours && line.compare(prefix.size(), warning.size(), warning) != 0) {
            last_words = line.substr(prefix.size());
            if (last_words.rfind(error, 0) == 0) last_words.erase(0, error.size());
        } else if (!line.empty()) {
            result.said.push_back(ours ? line.substr(prefix.size()) : line);
        }
    }
    if (w.timed_out) {
        const std::string where = report.at.empty() ? file : report.at;
        result.stopped = Result{.error = where + ": the file's run has not ended after " + std::to_string(limit) +
                                         " s (--test-timeout); its process was ended",
                                .exit = Exit::Stuck};
        if (!report.error.empty()) result.stopped.error = report.error + "; then " + result.stopped.error;
        return result;
    }
    if (w.exit == DWORD(exit_code(Exit::Done)) && result.failures.empty()) return result;
    // Failed expectations alone.
    if (w.exit == DWORD(exit_code(Exit::Error)) && !result.failures.empty() && report.error.empty() &&
        last_words.empty())
        return result;
    const ExitStatus* status = status_named(w.exit);
    const Exit exit = status && status->exit != Exit::Done ? status->exit : Exit::Error;
    std::string why = !report.error.empty() ? report.error : last_words;
    if (exit == Exit::MissingSlot || exit == Exit::Fault || exit == Exit::Stuck || !status) {
        // Said where the run stood, and how it ended; after the error the
        // run had told of, if the end (killing, unloading) came after it.
        std::string end = last_words.empty() ? "it ended without a word" : last_words;
        if (!report.at.empty()) end = report.at + ": " + end;
        char code[16];
        snprintf(code, sizeof code, status ? "%lu" : "0x%lX", (unsigned long)w.exit);
        end += std::string(" (exit status ") + code + (status ? ": " + std::string(status->meaning) : "") + ")";
        why = report.error.empty() ? end : report.error + "; then " + end;
    }
    if (why.empty()) why = "its process ended with exit status " + std::to_string(w.exit) + " and said no more";
    result.stopped = Result{.error = why, .exit = exit};
    return result;
}

// A file's lines: whether it passed, what it said on the side (warnings),
// its failures and what stopped it.
void print_result(const ScenarioResult& r, FILE* out) {
    fprintf(out, "%s: %s\n", printable(r.file).c_str(), r.passed() ? "passed" : "failed");
    for (const std::string& line : r.said) fprintf(out, "  %s\n", printable(line).c_str());
    for (const Failure& f : r.failures) fprintf(out, "  %s\n", printable(f.line()).c_str());
    if (!r.stopped) fprintf(out, "  error: %s\n", printable(r.stopped.error).c_str());
    fflush(out);
}

int machine_cores() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}

// What a worker is handed for `file`: the settings of this run it needs.
std::vector<std::string> worker_arguments(const Run& run, const std::string& file) {
    auto option = [](Op op) { return std::string("--") + kind_of(op).name; };
    std::vector<std::string> args = {option(Op::Test), file, option(Op::Output), output_folder(run)};
    if (run.update_expected) args.push_back(option(Op::UpdateExpected));
    if (run.strict) args.push_back(option(Op::Strict));
    if (run.watchdog >= 0) args.insert(args.end(), {option(Op::Watchdog), std::to_string(run.watchdog)});
    return args;
}

}  // namespace

std::string markup_text(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        for (size_t k = 1; length && k < length; ++k)
            if (i + k >= s.size() || ((unsigned char)s[i + k] >> 6) != 2) length = 0;
        if (length > 1) {
            out.append(s, i, length);
            i += length;
            continue;
        }
        ++i;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += (length == 1 && (c >= 0x20 || c == '\t' || c == '\n')) ? char(c) : '?';
        }
    }
    return out;
}

namespace {

std::string seconds_text(double s) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// An error's kind in JUnit, by the status its run ended with.
const char* error_type(const ScenarioResult& r) {
    if (r.timed_out) return "timeout";
    switch (r.stopped.exit) {
    case Exit::Usage: return "scenario";
    case Exit::MissingSlot: return "missing slot";
    case Exit::Fault: return "fault";
    case Exit::Stuck: return "watchdog";
    default: return "error";
    }
}

}  // namespace

std::vector<std::string> shard_files(const Run& run) {
    if (!run.shards) return run.tests;
    std::vector<size_t> order(run.tests.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return run.tests[a] < run.tests[b]; });
    // Share K holds the sorted files from (K-1)*n/N up to K*n/N: sizes a file apart at most.
    const size_t n = order.size(), k = size_t(run.shard), of = size_t(run.shards);
    std::vector<bool> picked(n);
    for (size_t i = (k - 1) * n / of; i < k * n / of; ++i) picked[order[i]] = true;
    std::vector<std::string> files;
    for (size_t i = 0; i < n; ++i)
        if (picked[i]) files.push_back(run.tests[i]);
    return files;
}

std::string junit_xml(const std::vector<ScenarioResult>& results) {
    // A file counts once: an error if its run stopped, else a failure if an
    // expectation failed.
    size_t failed = 0, errors = 0;
    double seconds = 0;
    for (const ScenarioResult& r : results) {
        failed += !r.failures.empty() && r.stopped.ok();
        errors += !r.stopped.ok();
        seconds += r.seconds;
    }
    const std::string counts = " tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                               std::to_string(failed) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" +
                               seconds_text(seconds) + "\"";
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + counts + ">\n";
    x += "  <testsuite name=\"panelhost scenarios\"" + counts + ">\n";
    for (const ScenarioResult& r : results) {
        x += "    <testcase classname=\"panelhost\" name=\"" + markup_text(r.file) + "\" file=\"" + markup_text(r.file) +
             "\" time=\"" + seconds_text(r.seconds) + "\"";
        if (r.passed() && r.said.empty()) {
            x += "/>\n";
            continue;
        }
        x += ">\n";
        for (const Failure& f : r.failures)
            x += "      <failure message=\"" + markup_text(f.message) + "\" type=\"expectation\">" +
                 markup_text(f.line()) + "</failure>\n";
        if (!r.stopped)
            x += "      <error message=\"" + markup_text(r.stopped.error) + "\" type=\"" + error_type(r) +
                 "\">" + markup_text(r.stopped.error) + "</error>\n";
        if (!r.said.empty()) {
            x += "      <system-err>";
            for (const std::string& line : r.said) x += markup_text(line) + "\n";
            x += "</system-err>\n";
        }
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

Exit run_scenario_tests(const Run& run, FILE* out, FILE* err) {
    if (run.test_worker) return run_worker(run, out, err);
    const std::vector<std::string> files = shard_files(run);
    // The scenario files are this run's to read, not to replace: noted as
    // read before any output is judged. One that cannot be read is its
    // worker's to report.
    for (const std::string& file : files) {
        File f;
        open_regular_file(file, "the scenario file", f);
    }
    // The reports' names judged before the files run, not after.
    const std::string page = run.report ? join_path(output_folder(run), REPORT_PAGE) : std::string();
    for (const auto& [report, kind] : {std::pair{&run.junit, &XML_REPORT}, {&page, &HTML_REPORT}})
        if (!report->empty())
            if (std::string why = check_output(*report, *kind); !why.empty()) {
                fprintf(err, "panelhost: error: %s\n", printable(why).c_str());
                return Exit::Error;
            }

    // Each of `jobs` threads hands the next file to a ready worker and waits
    // for its end; the results are printed here, in the order given.
    const size_t jobs = std::min(size_t(run.jobs ? run.jobs : machine_cores()), std::max<size_t>(files.size(), 1));
    // Past the watchdog's limit however far that is set: its line says more.
    const int limit = run.test_timeout >= 0 ? run.test_timeout : std::max(DEFAULT_TEST_TIMEOUT, 2 * run.watchdog);
    std::vector<ScenarioResult> results(files.size());
    std::vector<bool> done(files.size());
    std::mutex lock;
    std::condition_variable finished;
    {
        TestProcesses processes(int(jobs), files.size());
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (size_t j = 0; j < jobs && j < files.size(); ++j)
            threads.emplace_back([&] {
                for (size_t i; (i = next++) < files.size();) {
                    WorkerRun w = processes.run(worker_arguments(run, files[i]), (unsigned long)limit * 1000);
                    ScenarioResult r = result_of(files[i], w, limit);
                    const std::lock_guard<std::mutex> hold(lock);
                    results[i] = std::move(r);
                    done[i] = true;
                    finished.notify_all();
                }
            });
        for (size_t i = 0; i < files.size(); ++i) {
            {
                std::unique_lock<std::mutex> hold(lock);
                finished.wait(hold, [&] { return bool(done[i]); });
            }
            print_result(results[i], out);
        }
        for (std::thread& t : threads) t.join();
    }
    const size_t passed = size_t(std::count_if(results.begin(), results.end(), [](auto& r) { return r.passed(); }));
    if (run.report) fprintf(out, "report: %s\n", printable(page).c_str());
    fprintf(out, "%zu passed, %zu failed\n", passed, results.size() - passed);
    std::string written;
    if (!run.junit.empty()) written = write_output_file(run.junit, XML_REPORT, junit_xml(results));
    if (written.empty() && run.report) written = make_folders(output_folder(run));
    if (written.empty() && run.report)
        written = write_output_file(page, HTML_REPORT, html_report(results, output_folder(run)));
    if (!written.empty()) {
        fprintf(err, "panelhost: error: %s\n", printable(written).c_str());
        return Exit::Error;
    }
    return passed == results.size() ? Exit::Done : Exit::Error;
}

}  // namespace panelhost
