#include "script/animation.h"

#include "base/output_file.h"

namespace panelhost {

Result Animation::begin(const std::string& gif, double update_ms) {
    if (active_) return {"an animation is already being made"};
    active_ = true;
    gif_ = gif;
    update_ms_ = update_ms;
    held_ = {};
    held_ms_ = 0;
    writer_ = GifWriter();
    return {};
}

// A frame no update followed was never on show: it is left out.
Result Animation::give_held() {
    if (held_.width <= 0 || held_ms_ <= 0) return {};
    if (std::string why = writer_.add(held_, held_ms_); !why.empty()) return {gif_ + ": " + why};
    return {};
}

Result Animation::add(const Picture& picture, double ms) {
    if (!active_ || picture.width <= 0) return {};
    if (held_.width == picture.width && held_.height == picture.height && held_.rgba == picture.rgba) {
        held_ms_ += ms;
        return {};
    }
    if (Result s = give_held(); !s) return s;
    held_ = picture;
    held_ms_ = ms;
    return {};
}

Result Animation::end() {
    if (!active_) return {};
    active_ = false;
    // The last picture stays at least an update, even when none followed it.
    if (held_ms_ <= 0) held_ms_ = update_ms_;
    Result given = give_held();
    held_ = {};
    if (!given) return given;
    if (!writer_.frames()) return {gif_ + ": no picture was drawn for the animation"};
    const std::string bytes = writer_.finish();
    writer_ = GifWriter();
    return {write_output_file(gif_, GIF_ANIMATION, bytes)};
}

}  // namespace panelhost
