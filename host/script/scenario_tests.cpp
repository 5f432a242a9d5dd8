#include "script/scenario_tests.h"

#include <chrono>
#include <memory>

#include "base/output_file.h"
#include "base/words.h"

namespace panelhost {

namespace {

// What the run of one file came to.
ScenarioResult run_one(const Run& file_run, const std::string& file, FILE* err) {
    ScenarioResult result{.file = file};
    const auto start = std::chrono::steady_clock::now();
    {
        Runner runner(file_run, nullptr, err, nullptr);
        result.stopped = runner.open();
        if (result.stopped) result.stopped = runner.run_steps();
        // After an error the host's own end kills what is installed and
        // unloads, as when a run of the command line stops.
        if (result.stopped) result.stopped = runner.finish();
        result.failures = runner.failures();
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Text as XML holds it: markup escaped, control characters and bytes that
// are not UTF-8 (a gauge's names are its own bytes) as '?'.
std::string xml_text(const std::string& s) {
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

std::string seconds_text(double s) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", s);
    return text;
}

}  // namespace

std::string junit_xml(const std::vector<ScenarioResult>& results) {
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
        x += "    <testcase classname=\"panelhost\" name=\"" + xml_text(r.file) + "\" file=\"" + xml_text(r.file) +
             "\" time=\"" + seconds_text(r.seconds) + "\"";
        if (r.passed()) {
            x += "/>\n";
            continue;
        }
        x += ">\n";
        for (const Failure& f : r.failures)
            x += "      <failure message=\"" + xml_text(f.message) + "\" type=\"expectation\">" +
                 xml_text(f.line()) + "</failure>\n";
        if (!r.stopped)
            x += "      <error message=\"" + xml_text(r.stopped.error) + "\" type=\"error\">" +
                 xml_text(r.stopped.error) + "</error>\n";
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

Exit run_scenario_tests(const Run& run, FILE* out, FILE* err) {
    // Every file read before any runs: a broken one stops the lot.
    std::vector<std::unique_ptr<Run>> runs;
    bool broken = false;
    for (const std::string& file : run.tests) {
        auto file_run = std::make_unique<Run>();
        file_run->update_expected = run.update_expected;
        Result read = read_scenario_file(file, *file_run);
        if (read) read = check_run(*file_run, file);
        if (!read) {
            fprintf(err, "panelhost: %s\n", printable(read.error).c_str());
            broken = true;
        }
        runs.push_back(std::move(file_run));
    }
    if (broken) return Exit::Usage;
    // The report's name judged before the files run, not after.
    if (!run.junit.empty())
        if (std::string why = check_output(run.junit, XML_REPORT); !why.empty()) {
            fprintf(err, "panelhost: error: %s\n", printable(why).c_str());
            return Exit::Error;
        }

    std::vector<ScenarioResult> results;
    size_t passed = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        results.push_back(run_one(*runs[i], run.tests[i], err));
        const ScenarioResult& r = results.back();
        passed += r.passed();
        if (r.passed()) {
            fprintf(out, "%s: passed\n", r.file.c_str());
        } else {
            fprintf(out, "%s: failed\n", r.file.c_str());
            for (const Failure& f : r.failures) fprintf(out, "  %s\n", printable(f.line()).c_str());
            if (!r.stopped) fprintf(out, "  error: %s\n", printable(r.stopped.error).c_str());
        }
        fflush(out);
    }
    fprintf(out, "%zu passed, %zu failed\n", passed, results.size() - passed);
    if (!run.junit.empty())
        if (std::string e = write_output_file(run.junit, XML_REPORT, junit_xml(results)); !e.empty()) {
            fprintf(err, "panelhost: error: %s\n", printable(e).c_str());
            return Exit::Error;
        }
    return passed == results.size() ? Exit::Done : Exit::Error;
}

}  // namespace panelhost
