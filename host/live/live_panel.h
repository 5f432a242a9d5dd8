// ./panelhost --panel PANEL.cfg --serve [PORT]: the panel live in a browser.
// The calling thread, the one that opened the panel, becomes the panel loop;
// the server runs beside it on a thread of its own.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "base/watchdog.h"
#include "panel/panel.h"
#include "script/recorder.h"

namespace panelhost {

inline constexpr uint16_t DEFAULT_LIVE_PORT = 8618;
inline constexpr int DEFAULT_LIVE_RATE = 18;  // the simulator's updates and draws a second

struct LiveOptions {
    uint16_t port = DEFAULT_LIVE_PORT;  // 0: any free port
    int rate = DEFAULT_LIVE_RATE;
    // Times the gauge callbacks; a stop (POST /quit, Ctrl-C) hurries it, and
    // before it ends the host the server answers what waits. May be null.
    Watchdog* watchdog = nullptr;
    Recorder* recorder = nullptr;  // --record: what the page does goes into it, and POST /snapshot
};

// Serves `panel` until POST /quit, Ctrl-C or a failing gauge callback (its
// error is returned). Prints the address on `out` once it listens.
Result serve_live_panel(Panel& panel, const LiveOptions& options, FILE* out);

}  // namespace panelhost
