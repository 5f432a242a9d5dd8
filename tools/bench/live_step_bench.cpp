#include "live_step_bench.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "live/live_loop.h"

namespace {

// The airspeed gauge's own size: its background bitmap.
constexpr int OWN_WIDTH = 292, OWN_HEIGHT = 296;

std::string write_config(int width, int height) {
    char folder[MAX_PATH], path[MAX_PATH];
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "stp", 0, path)) return {};
    FILE* f = fopen(path, "wb");
    if (!f) return {};
    fprintf(f, "[Window00]\nsize_mm=%d,%d\nbackground_color=58,62,70\ngauge00=KVR_Q11.Asi!KVR_Q11.Asi, 0, 0, %d, %d\n",
            width, height, width, height);
    fclose(f);
    return path;
}

}  // namespace

LiveStep bench_live_step(const std::string& module_folder, int scale, int rounds) {
    using namespace panelhost;
    LiveStep out;
    out.width = OWN_WIDTH * scale;
    out.height = OWN_HEIGHT * scale;
    const std::string config = write_config(out.width, out.height);
    if (config.empty()) return out.error = "cannot write a panel.cfg", out;
    Panel panel(HostOptions{.call_log_limit = 0, .key_event_limit = 0});
    Status s = panel.open({.config = config, .gauge_folders = {module_folder}});
    DeleteFileA(config.c_str());
    if (!s) return out.error = s.error, out;
    LiveLoop loop(panel, 18);
    panel.set_variable(1, 1);  // power on: the OFF flag hidden, as in flight

    // White needle on variable 61 in knots, red on 63 in 128ths: both swept
    // over the dial at different paces, as in the host round.
    unsigned step = 0;
    bool failed = false;
    auto steps = [&](int n, int = 0) {
        for (int i = 0; i < n; ++i, ++step) {
            panel.set_variable(61, double(step * 7 % 651));
            panel.set_variable(63, double(step * 11 % 651) * 128);
            failed |= !loop.step().ok();
        }
    };
    steps(20);
    const Picture& window = panel.picture();
    std::vector<uint8_t> copy(window.rgba.size());
    auto window_copy = [&](int n, int) {
        for (int i = 0; i < n; ++i) memcpy(copy.data(), window.rgba.data(), copy.size());
    };
    out.timing = interleaved(rounds, 4, window_copy, steps);
    if (failed) out.error = "a step failed";
    return out;
}
