// The live panel's JSON interface: the POST bodies it takes, read strictly,
// and the replies it writes. host/README.md and the top README show the
// shapes.
//
// A body is one JSON object of plain values (RFC 8259, read by nlohmann's
// parser, which refuses numbers beyond a double's range), holding exactly the
// fields its path takes, none twice. Whole numbers are written without a
// fraction or exponent and range-checked as the command line checks them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "live/live_loop.h"
#include "panel/panel.h"
#include "script/recorder.h"

namespace panelhost::live_api {

// Larger bodies are refused before they are read (413).
inline constexpr size_t MAX_BODY = 1024;

struct SetVariable {  // POST /variable {"id": 61, "value": 250}
    uint32_t id = 0;
    double value = 0;
};
struct WriteNamed {  // POST /named {"name": "pump1_ok", "value": 1}
    std::string name;
    int32_t value = 0;
};
struct ClickAt {  // POST /click {"x": 652, "y": 312}
    int x = 0;
    int y = 0;
};

// Each returns empty, or why the body is refused (a 400's reason).
std::string read_set_variable(std::string_view body, SetVariable& out);
std::string read_write_named(std::string_view body, WriteNamed& out);
std::string read_click(std::string_view body, ClickAt& out);
std::string read_nothing(std::string_view body);  // POST /quit: empty or {}

// {"error": reason}
std::string error_json(std::string_view reason);
// {"error": "the panel has stopped: why", "stopped": why}
std::string stopped_json(std::string_view why);

// The replies, written on the loop's thread.
std::string state_json(LiveLoop& loop, const Recorder* recorder);
std::string variable_json(const SetVariable& set);
std::string named_json(const WriteNamed& written);
std::string click_json(const ClickAt& at, const PanelClick& click, uint64_t frame);
std::string timings_json(const LiveLoop& loop);
std::string snapshot_json(int number, const std::string& picture);

}  // namespace panelhost::live_api
