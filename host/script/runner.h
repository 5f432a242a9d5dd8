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
#include <set>
#include <string>
#include <vector>

#include "script/animation.h"
#include "script/run.h"
#include "script/target.h"

namespace panelhost {

// --print-keys prints at most this many, the most recent.
inline constexpr size_t KEY_EVENTS_KEPT = 10000;

// What a failed picture expectation left in the output folder.
struct PictureFiles {
    std::string subject;   // what was pictured: gauge "NAME", or window N "TITLE"
    std::string expected;  // a copy of the expected picture
    std::string actual;
    std::string diff;      // empty when the two differ in size
};

struct Failure {
    std::string where;    // FILE:LINE, or "argument N"
    std::string message;  // "expected ign1_light = 1, got 0"
    PictureFiles picture;  // of a picture expectation; else empty
    std::string line() const { return where + ": " + message; }
};

// Told as a run goes: a --test worker passes it on to the --test that
// started it, so that what a file did is known however its process ends.
class RunWatch {
public:
    virtual ~RunWatch() = default;
    virtual void step_begins(const Step& step) = 0;
    virtual void failed(const Failure& failure) = 0;
};

class Runner {
public:
    // `out` takes what the steps print (clicks, --print-vars, --print-keys),
    // `err` the warnings, `failures` each failure as it happens; any may be
    // null.
    // `watch`, if given, is told of each step and failure.
    Runner(const Run& run, FILE* out, FILE* err, FILE* failures, RunWatch* watch = nullptr);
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
    void fail(const Step& s, const std::string& message, PictureFiles picture = {});
    PictureFiles picture_files(const Step& s);
    void check_named(const Step& s);
    void check_key_events(const Step& s);
    void check_sound(const Step& s);
    Result write_sound();
    Result check_picture(const Step& s);
    void print_warnings();
    void warning(const std::string& line);

    const Run& run_;
    FILE* out_;
    FILE* err_;
    FILE* failures_out_;
    RunWatch* watch_;
    std::unique_ptr<Target> target_;
    std::vector<int32_t> provided_;  // host-owned named variables
    std::vector<Failure> failures_;
    std::set<std::string> pictures_written_;  // of failed pictures, this run
    Animation animation_;
    bool stepped_ = false;
    bool updated_on_its_own_ = false;
    Result strict_error_;  // with --strict, the first warning
    double threshold_;
    int64_t pixels_allowed_ = 0;
};

}  // namespace panelhost
