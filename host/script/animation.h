// A run's pictures made into an animated GIF. The GIF itself is the
// ./panelhost wrapper's to make (Pillow, on the Linux side): the host writes
// every picture that differs from the one before as a PNG into the folder
// the wrapper gives it, and, when the animation ends, a list of those frames
// with how long each stays; the wrapper puts them together once the host has
// ended.
//
//   animation-N.txt    gif OUT.gif
//                      frame animation-N-00001.png 60.000    (milliseconds)
//                      ...
#pragma once

#include <string>
#include <vector>

#include "drawing/host_image.h"
#include "services/panel_host.h"

namespace panelhost {

class Animation {
public:
    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // From now on every picture added is a frame of `gif`; an update lasts
    // `update_ms`. The frames go into `folder`.
    Result begin(const std::string& folder, const std::string& gif, double update_ms);
    bool active() const { return active_; }
    // The picture an update drew: a frame one update long, or, like the frame
    // before, that frame longer.
    Result add_update(const Picture& picture) { return add(picture, update_ms_); }
    // A picture drawn between updates (--png, --expect-png): a frame from now
    // to the next update, if it differs from the one shown.
    Result add_between(const Picture& picture) { return add(picture, 0); }
    // Writes the last frame and the list. An animation of no picture is an error.
    Result end();

private:
    Result add(const Picture& picture, double ms);
    Result write_held();

    bool active_ = false;
    std::string folder_, gif_, stem_;
    double update_ms_ = 0;
    Picture held_;  // the latest frame, not yet written
    double held_ms_ = 0;
    struct Written {
        std::string file;
        double ms;
    };
    std::vector<Written> written_;
};

}  // namespace panelhost
