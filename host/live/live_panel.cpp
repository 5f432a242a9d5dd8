#include "live/live_panel.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "live/live_loop.h"
#include "live/live_server.h"

namespace panelhost {

namespace {

// A stop that a callback keeps the loop from gives it this long to return,
// or the watchdog's limit if that is shorter; then the watchdog ends the host.
constexpr std::chrono::milliseconds STOP_GRACE{2000};
// Once the panel has stopped for a callback that has not returned, the server
// goes on answering this long, so the page's next look at /state hears why.
constexpr DWORD STOPPED_ANSWERS_MS = 500;

std::atomic<LiveLoop*> ctrl_c_stops{nullptr};

// Runs on a thread the console starts: the loop stops as after POST /quit,
// so the gauges are killed and the sound device closed.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (LiveLoop* loop = ctrl_c_stops.load()) loop->stop();
    return TRUE;
}

}  // namespace

Result serve_live_panel(Panel& panel, const LiveOptions& options, FILE* out) {
    LiveLoop loop(panel, options.rate);
    LiveServer server(loop, options.recorder);
    loop.on_frame = [&server](std::shared_ptr<const LiveFrame> frame) { server.publish(std::move(frame)); };
    Watchdog* const watchdog = options.watchdog;
    if (watchdog) {
        const auto grace = watchdog->limit().count() ? std::min(watchdog->limit(), STOP_GRACE) : STOP_GRACE;
        loop.on_stop = [watchdog, grace] { watchdog->hurry(grace); };
    }
    if (Result s = server.start(options.port); !s) return s;
    fprintf(out, "panelhost: live panel at http://127.0.0.1:%u/ (%d updates a second); POST /quit or Ctrl-C stops it\n",
            unsigned(server.port()), loop.rate());
    fflush(out);

    // A callback that has not returned holds the loop's thread for good: the
    // server answers in its stead before the watchdog ends the host.
    if (watchdog)
        watchdog->before_end([&server](const std::string& line) {
            server.halt(line);
            Sleep(STOPPED_ANSWERS_MS);
            server.stop();
        });
    ctrl_c_stops = &loop;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    Result s = loop.run();
    // Every call the loop made has returned, so the watchdog has not fired.
    if (watchdog) watchdog->before_end({});
    SetConsoleCtrlHandler(on_console_event, FALSE);
    ctrl_c_stops = nullptr;
    if (!s) server.halt(s.error);
    server.stop();
    // The gauges' kill, after this, gets the whole limit again.
    if (watchdog) watchdog->calm();
    return s;
}

}  // namespace panelhost
