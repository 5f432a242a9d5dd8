/*
 * Keeps a scenario file in step with a live panel, so that reading it back gives the same run.
 * start() has to come first: it opens the file and sets the folder and stem that from_here() and
 * snapshot() build paths from. After that, record() and snapshot() each ask full() for room, let
 * updates_since() write the pending updates, and then write their own steps. Every line goes
 * through line(), and a failed write ends the call with its error.
 */
#include "script/recorder.h"

#include "base/output_file.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "drawing/png_output.h"

namespace panelhost {

Recorder::~Recorder() { finish(); }

Result Recorder::finish() {
    if (!file_.is_open()) return {};
    return {file_.commit()};
}

// The inverse of read_scenario_file(), which joins a relative path to the file's folder. A path
// with no relative form is written as it was given.
std::string Recorder::from_here(const std::string& path) const {
    const std::string relative = relative_path(folder_, full_path(path));
    return relative.empty() ? path : relative;
}

Result Recorder::line(const std::string& text) { return {file_.write(text + "\n")}; }

Result Recorder::step(Op op, const StepValue& value) {
    // The comparison adds 1 for a step and 0 for a setting, since MAX_STEPS limits steps alone.
    steps_ += kind_of(op).role == Role::Step;
    return line(step_line(op, value));
}

Result Recorder::updates_since(uint64_t updates) {
    // With updates_ at 10 and `updates` at 15 this writes `update 5`; a second call at 15 finds 0
    // and writes nothing.
    const uint64_t n = updates - updates_ + carried_;
    updates_ = updates;
    carried_ = 0;
    return n ? step(Op::Update, Number{int64_t(n)}) : Result{};
}

std::string Recorder::full(uint64_t updates, size_t steps) const {
    // The comparison is 1 exactly when updates_since() would write a line. At 99999 steps, an
    // action with updates pending needs 2 and is refused.
    const size_t needed = steps + (updates - updates_ + carried_ != 0);
    if (steps_ + needed <= MAX_STEPS) return {};
    return "the recording is full: it holds " + std::to_string(steps_) + " steps, and a run replays at most " +
           std::to_string(MAX_STEPS);
}

size_t Recorder::snapshot_steps(const PanelHost& host) {
    // The 1 is expect-png. This count must match what snapshot() writes, or full() would let a
    // snapshot pass the limit.
    size_t steps = 1 + host.key_events_sent().size();
    for (const auto& [name, v] : host.named_variables()) {
        int32_t value = 0;
        steps += host.read_named_int(name, value);
    }
    return steps;
}

Result Recorder::start(const std::string& path, const Run& run, const Panel& panel, bool updated_on_its_own) {
    path_ = path;
    folder_ = folder_of(full_path(path));
    stem_ = base_name(path);
    // "a.b.txt" gives "a.b"; a name whose only dot comes first, such as ".rec", stays whole.
    if (size_t dot = stem_.rfind('.'); dot != std::string::npos && dot > 0) stem_.resize(dot);
    // Kept if the host ends on a fault or a stuck callback: the recording of
    // what led there.
    if (std::string e = file_.open(path, RECORDING, true); !e.empty()) return {e};

    // printable(): the comment stays one line whatever the file is called.
    if (Result st = line("# Recorded from the live panel; ./panelhost --test " + printable(base_name(path)) +
                         " replays it.");
        !st)
        return st;
    std::vector<std::pair<Op, StepValue>> lines = {{Op::Panel, Text{from_here(run.panel_options.config)}}};
    for (const std::string& folder : run.panel_options.gauge_folders) lines.push_back({Op::Gauges, Text{from_here(folder)}});
    // The last folder of the search, dist under the current one, named
    // outright, so that the file replays from any folder.
    for (const PlacedGauge& g : panel.gauges())
        if (folder_of(g.module_path) == run.panel_options.dist_folder) {
            lines.push_back({Op::Gauges, Text{from_here(run.panel_options.dist_folder)}});
            break;
        }
    if (run.panel_options.window >= 0) lines.push_back({Op::Window, Number{run.panel_options.window}});
    // s.path is already resolved against the file the step came from; its text may be relative to
    // another folder.
    for (const Step& s : run.steps)
        lines.push_back({s.op(), s.kind->takes_path() ? StepValue(Text{from_here(s.path)}) : s.value});
    // Written with the first updates of the live panel.
    carried_ = updated_on_its_own ? 1 : 0;
    // No full() here: add_to_run() has already held run.steps to MAX_STEPS.
    for (const auto& [op, value] : lines)
        if (Result st = step(op, value); !st) return st;
    return {};
}

Result Recorder::record(uint64_t updates, Op op, const StepValue& value) {
    if (std::string why = full(updates); !why.empty()) return {why};
    if (Result st = updates_since(updates); !st) return st;
    return step(op, value);
}

Result Recorder::snapshot(uint64_t updates, const Picture& window, const PanelHost& host, std::string& picture) {
    // Asked for the whole snapshot before anything is written, so a refusal leaves neither a
    // picture nor part of its steps.
    if (std::string why = full(updates, snapshot_steps(host)); !why.empty()) return {why};
    picture = stem_ + "-" + std::to_string(snapshots_ + 1) + ".png";
    if (std::string e = write_png_file(window, join_path(folder_of(path_), picture)); !e.empty()) return {e};
    // Counted only once the picture is written, so a failed write leaves its number to the next
    // try.
    ++snapshots_;
    if (Result st = updates_since(updates); !st) return st;
    if (Result st = step(Op::ExpectPng, Text{picture}); !st) return st;
    for (const auto& [name, v] : host.named_variables()) {
        int32_t value = 0;
        if (!host.read_named_int(name, value)) continue;
        if (Result st = step(Op::Expect, NamedValue{name, value}); !st) return st;
    }
    for (const auto& [event, count] : host.key_events_sent())
        if (Result st = step(Op::ExpectKey, KeyCount{event, int64_t(count)}); !st) return st;
    return {};
}

}  // namespace panelhost
