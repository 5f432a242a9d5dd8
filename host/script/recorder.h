// A live panel's session written as a scenario file that replays it. The
// file starts with the lines that make the same start (the panel, its gauge
// folders and window, the steps run before the panel went live); then every
// action the page takes is appended as its step, after `update N`, the
// updates the loop ran since the action before, so that a replay is exact:
// it counts updates, not time. A snapshot appends the picture and the state
// as expectations. The file is written as every output is (base/output_file.h):
// its lines go into a new file beside it, each to the system as it is
// written, and that file is renamed over FILE when the recording finishes,
// or when the host ends on a fault or a stuck callback, so that neither
// loses a line and an earlier FILE stays until the new one is whole. It
// holds no more steps than a run may (MAX_STEPS), so that it replays: once
// an action's steps would pass that, it is refused (full()) and the live
// panel takes no more actions.
#pragma once

#include <stdint.h>

#include <string>

#include "base/output_file.h"
#include "panel/panel.h"
#include "script/run.h"

namespace panelhost {

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens `path` afresh and writes the start of `run` on `panel`, opened;
    // `updated_on_its_own`: the host ran the one update of a run with none.
    Result start(const std::string& path, const Run& run, const Panel& panel, bool updated_on_its_own);

    // The file renamed into place, once (the destructor too, without saying).
    Result finish();

    const std::string& path() const { return path_; }
    int snapshots() const { return snapshots_; }
    size_t steps() const { return steps_; }

    // Why the recording takes no action of `steps` steps at `updates` (the
    // `update N` before them counted), or empty when it has room.
    std::string full(uint64_t updates, size_t steps = 1) const;
    // The steps snapshot() writes now.
    static size_t snapshot_steps(const PanelHost& host);

    // The action's step, after `update N` for the updates since the last
    // line; `updates` counts every update of the live panel. Written by its
    // kind's row, it reads back as the same value, whatever a name holds.
    Result record(uint64_t updates, Op op, const StepValue& value);
    // `update N` for the updates since the last line, if any: where the live
    // panel stands now, as when it was paused or stepped; when the recording
    // is full, nothing (no action can follow it).
    Result mark(uint64_t updates) { return full(updates, 0).empty() ? updates_since(updates) : Result{}; }

    // `update N`, then expect-png of `window`, written beside the file as
    // FILE-1.png, FILE-2.png, ..., then `expect` for every readable named
    // variable and `expect-key` for every key event sent so far. The
    // picture's name goes into `picture`.
    Result snapshot(uint64_t updates, const Picture& window, const PanelHost& host, std::string& picture);

private:
    Result line(const std::string& text);
    Result step(Op op, const StepValue& value);  // its line, counted if it is a step
    Result updates_since(uint64_t updates);
    std::string from_here(const std::string& path) const;  // relative to the file's folder, if it can be

    OutputFile file_;
    std::string path_;
    std::string folder_;  // full
    std::string stem_;    // the file's name without its extension
    uint64_t updates_ = 0;  // the live panel's, when the last line was written
    uint64_t carried_ = 0;  // the run's own update before the panel went live, not yet written
    int snapshots_ = 0;
    size_t steps_ = 0;  // the file's steps, as a replay counts them
};

}  // namespace panelhost
