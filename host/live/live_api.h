// The live panel's JSON interface: the POST bodies it takes, read strictly,
// and the replies it writes. The top README's table shows the shapes.
//
// A body is one JSON object of plain values (RFC 8259, read by nlohmann's
// parser, which refuses numbers beyond a double's range), holding exactly the
// fields its path takes, none twice. A body that is a step's value (POST
// /variable is `set`, /named is `var`, /click is `click`) has the fields of
// that step's row (script/steps.h), by their names, each checked against the
// same range as on the command line (a click's as in a panel window); whole
// numbers are written without a fraction or exponent.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

#include "audio/sound_capture.h"
#include "live/live_loop.h"
#include "panel/panel.h"
#include "panel/panel_inspection.h"
#include "script/recorder.h"
#include "script/steps.h"

namespace panelhost::live_api {

// Larger bodies are refused before they are read (413).
inline constexpr size_t MAX_BODY = 1024;

// Reads `body` into `value` as the fields of `kind`'s value in a panel
// window: empty, or why the body is refused (a 400's reason).
std::string read_step_body(const StepKind& kind, std::string_view body, StepValue& value);
std::string read_nothing(std::string_view body);  // POST /quit, /snapshot: empty or {}

// {"error": reason}
std::string error_json(std::string_view reason);
// {"error": "the panel has stopped: why", "stopped": why}
std::string stopped_json(std::string_view why);

// The replies, written on the loop's thread.
std::string state_json(LiveLoop& loop, const Recorder* recorder);
// The step's value as the object of its fields: the reply to what it did.
std::string value_json(const StepKind& kind, const StepValue& value);
// `frame`: the frame that shows the click, a new one when it `changed` the picture.
std::string click_json(const Click& at, const PanelClick& click, uint64_t frame, bool changed);
std::string timings_json(const LiveLoop& loop);
// GET /elements: each gauge's elements and click areas; with a point, what
// lies under it.
std::string elements_json(const Panel& panel);
std::string point_json(const Panel& panel, const Click& at);
// GET /calls: each gauge's service calls of its last step and its last click.
std::string calls_json(const LiveLoop& loop);
// POST /pause, /step, /resume: {"paused", "updates"}
std::string pause_json(const LiveLoop& loop);
std::string snapshot_json(int number, const std::string& picture);
// GET /sound?after=N: {"next", "plays": [...]}, the plays after serial N, at
// most SOUND_PLAYS_AT_ONCE of them; without N only "next", the serial of the
// latest play.
inline constexpr size_t SOUND_PLAYS_AT_ONCE = 64;
std::string sound_json(const SoundCapture& sound, std::optional<uint64_t> after);

}  // namespace panelhost::live_api
