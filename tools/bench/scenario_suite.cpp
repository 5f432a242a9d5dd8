// The scenario files given, run as --test ran them before each had a
// process of its own: one after another in this one process, each in a host
// of its own (its gauges killed and its modules unloaded before the next).
// The benchmark's measure of the way a suite ran before (scenario_suite_bench.py).
//
// usage: scenario_suite.exe FILE...   prints "N passed, N failed"; exit 1 if any failed
#include <stdio.h>

#include "script/run.h"
#include "script/runner.h"

using namespace panelhost;

int main(int argc, char** argv) {
    int passed = 0, failed = 0;
    for (int i = 1; i < argc; ++i) {
        Run run;
        Result r = read_scenario_file(argv[i], run);
        if (r) r = check_run(run, argv[i]);
        bool ok = false;
        if (r) {
            Runner runner(run, nullptr, stderr, stderr);
            r = runner.open();
            if (r) r = runner.run_steps();
            if (r) r = runner.finish();
            ok = r && runner.failures().empty();
        }
        if (!r) fprintf(stderr, "%s\n", r.error.c_str());
        ++(ok ? passed : failed);
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
