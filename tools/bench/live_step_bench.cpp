/*
 * Measures a live loop's step on a one-gauge panel opened from a temporary config. After a
 * warm-up, a hundred steps are looked at one by one to average the pixels redrawn, differing and
 * sent. Only then are steps timed against a memcpy of the window, so the comparing stays out of
 * the timing. One step counter drives the needle sweep throughout.
 */
#include "live_step_bench.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "live/live_loop.h"
#include "needle_sweep.h"

namespace {

std::string write_config(const std::string& module, const std::string& gauge, int width, int height) {
    char folder[MAX_PATH], path[MAX_PATH];
    // With 0 as its number, GetTempFileNameA picks an unused name and creates the file, which
    // fopen then fills. An empty return tells the caller it failed.
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "stp", 0, path)) return {};
    FILE* f = fopen(path, "wb");
    if (!f) return {};
    fprintf(f, "[Window00]\nsize_mm=%d,%d\nbackground_color=58,62,70\ngauge00=%s!%s, 0, 0, %d, %d\n", width, height,
            module.c_str(), gauge.c_str(), width, height);
    fclose(f);
    return path;
}

}  // namespace

LiveStep bench_live_step(const std::string& folder, const std::string& module, const std::string& gauge,
                         int own_width, int own_height, int scale, int rounds) {
    using namespace panelhost;
    LiveStep out;
    out.width = own_width * scale;
    out.height = own_height * scale;
    const std::string config = write_config(module, gauge, out.width, out.height);
    if (config.empty()) return out.error = "cannot write a panel.cfg", out;
    Panel panel(HostOptions{.call_log_limit = 0, .key_event_limit = 0});
    Result s = panel.open({.config = config, .gauge_folders = {folder}});
    // Deleted before the result is checked, so that a failed open leaves no file behind either.
    DeleteFileA(config.c_str());
    if (!s) return out.error = s.error, out;
    LiveLoop loop(panel, 18);
    const std::vector<NeedleSweep> sweeps = needle_sweeps(panel.host(), *panel.gauges()[0].gauge);

    unsigned step = 0;
    bool failed = false;
    auto steps = [&](int n, int = 0) {
        for (int i = 0; i < n; ++i, ++step) {
            sweep_to(panel.host(), sweeps, step);
            failed |= !loop.step().ok();
        }
    };
    steps(20);
    // What a step makes again of the window.
    constexpr int COUNTED = 100;
    const double publish_before = loop.timings().publish_s;
    for (int i = 0; i < COUNTED; ++i) {
        const uint64_t version = panel.picture_version();
        const std::shared_ptr<const LiveFrame> before = loop.frame();
        steps(1);
        // A step that leaves the picture as it was adds nothing but still counts in the divisor:
        // 50 steps of 300 pixels among 100 average 150.
        if (panel.picture_version() == version) continue;
        const RowSpans& change = panel.picture_change();
        for (int y = change.first_row(); y <= change.last_row(); ++y)
            for (const Span& s : change.row(y)) out.changed += double(s.end - s.begin) / COUNTED;
        const std::shared_ptr<const LiveFrame> frame = loop.frame();
        // Only neighbouring frames are compared: across a gap in the numbers, the differences
        // would span more than one frame's change.
        if (frame == before || !before || before->number + 1 != frame->number) continue;
        for (size_t at = 0; at < frame->rgba.size(); at += 4)
            out.differing += double(memcmp(&frame->rgba[at], &before->rgba[at], 4) != 0) / COUNTED;
        out.sent += double(frame->change_rgba.size() / 4) / COUNTED;
        out.box += double(frame->change.width) * frame->change.height / COUNTED;
    }
    // publish_s is a running total, so the difference is these steps' own: 0.02 s over 100 steps
    // gives 200 microseconds.
    out.publish_us = (loop.timings().publish_s - publish_before) / COUNTED * 1e6;
    const Picture& window = panel.picture();
    std::vector<uint8_t> copy(window.rgba.size());
    auto window_copy = [&](int n, int) {
        for (int i = 0; i < n; ++i) memcpy(copy.data(), window.rgba.data(), copy.size());
    };
    out.timing = interleaved(rounds, 4, window_copy, steps);
    if (failed) out.error = "a step failed";
    return out;
}
