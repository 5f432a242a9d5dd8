// Runs a Run: loads and opens its target, runs its steps in order, checks its
// expectations, and kills and unloads. An expectation that fails is one line,
// "WHERE: expected ign1_light = 1, got 0", and the run goes on, so that one
// run shows every failure; an error (a gauge callback that fails, a module
// that will not load) stops it.
//
//   Runner r(run, stdout, stderr, stderr);
//   Result o = r.open();  if (!o) ...      // o.error, o.exit
//   o = r.run_steps();     ... the live panel may follow, on r.panel()
//   o = r.finish();
//   r.failures()           // every expectation that failed
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "script/animation.h"
#include "script/run.h"
#include "script/target.h"

namespace panelhost {

// --print-keys prints at most this many, the most recent.
inline constexpr size_t KEY_EVENTS_KEPT = 10000;

struct Failure {
    std::string where;    // FILE:LINE, or "argument N"
    std::string message;  // "expected ign1_light = 1, got 0"
    std::string line() const { return where + ": " + message; }
};

class Runner {
public:
    // `out` takes what the steps print (clicks, --print-vars, --print-keys),
    // `err` the warnings, `failures` each failure as it happens; any may be
    // null.
    Runner(const Run& run, FILE* out, FILE* err, FILE* failures);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    Result open();       // --provide, then load, install and initialize
    Result run_steps();  // every step; one update and draw if none stepped
    Result finish();     // --print-vars, kill, --print-keys, unload

    PanelHost& host() { return target_->host(); }
    Panel* panel() { return target_->panel(); }
    const std::vector<Failure>& failures() const { return failures_; }
    // No step updated or drew: run_steps() ran the one update of its own.
    bool updated_on_its_own() const { return updated_on_its_own_; }

private:
    Result run_step(const Step& s);
    Result update(int64_t rounds);
    Result draw_now();  // the picture --png writes, with the update it waits for
    void fail(const Step& s, const std::string& message);
    void check_named(const Step& s);
    void check_key_events(const Step& s);
    void check_sound(const Step& s);
    Result write_sound();
    Result check_picture(const Step& s);
    void print_warnings();

    const Run& run_;
    FILE* out_;
    FILE* err_;
    FILE* failures_out_;
    std::unique_ptr<Target> target_;
    std::vector<int32_t> provided_;  // host-owned named variables
    std::vector<Failure> failures_;
    Animation animation_;
    bool stepped_ = false;
    bool updated_on_its_own_ = false;
    double threshold_;
    int64_t pixels_allowed_ = 0;
};

}  // namespace panelhost
