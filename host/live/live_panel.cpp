#include "live/live_panel.h"

#include <windows.h>

#include <atomic>

#include "live/live_loop.h"
#include "live/live_server.h"

namespace panelhost {

namespace {

std::atomic<LiveLoop*> ctrl_c_stops{nullptr};

// Runs on a thread the console starts: the loop stops as after POST /quit,
// so the gauges are killed and the sound device closed.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (LiveLoop* loop = ctrl_c_stops.load()) loop->stop();
    return TRUE;
}

}  // namespace

Status serve_live_panel(Panel& panel, const LiveOptions& options, FILE* out) {
    LiveLoop loop(panel, options.rate);
    LiveServer server(loop, options.recorder);
    loop.on_frame = [&server](std::shared_ptr<const LiveFrame> frame) { server.publish(std::move(frame)); };
    if (Status s = server.start(options.port); !s) return s;
    fprintf(out, "panelhost: live panel at http://127.0.0.1:%u/ (%d updates a second); POST /quit or Ctrl-C stops it\n",
            unsigned(server.port()), loop.rate());
    fflush(out);

    ctrl_c_stops = &loop;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    Status s = loop.run();
    SetConsoleCtrlHandler(on_console_event, FALSE);
    ctrl_c_stops = nullptr;
    server.stop();
    return s;
}

}  // namespace panelhost
