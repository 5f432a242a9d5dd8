// A run's pictures made into an animated GIF (drawing/gif_output.h): from
// `animate OUT.gif` on, every update's picture is a frame one update long, a
// picture like the one before making its frame longer, and a picture drawn
// between updates that differs showing until the next update; at the end the
// GIF is written whole (base/output_file.h).
#pragma once

#include <string>

#include "base/result.h"
#include "drawing/gif_output.h"
#include "drawing/host_image.h"

namespace panelhost {

class Animation {
public:
    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // From now on every picture added is a frame of `gif`; an update lasts
    // `update_ms`.
    Result begin(const std::string& gif, double update_ms);
    bool active() const { return active_; }
    // The picture an update drew: a frame one update long, or, like the frame
    // before, that frame longer.
    Result add_update(const Picture& picture) { return add(picture, update_ms_); }
    // A picture drawn between updates (--png, --expect-png): a frame from now
    // to the next update, if it differs from the one shown.
    Result add_between(const Picture& picture) { return add(picture, 0); }
    // Writes the GIF. An animation of no picture is an error.
    Result end();

private:
    Result add(const Picture& picture, double ms);
    Result give_held();

    bool active_ = false;
    std::string gif_;
    double update_ms_ = 0;
    Picture held_;  // the latest frame, not yet given to the writer
    double held_ms_ = 0;
    GifWriter writer_;
};

}  // namespace panelhost
