#include "script/animation.h"

#include <stdio.h>

#include "base/output_file.h"
#include "base/wine_path.h"
#include "drawing/png_output.h"

namespace panelhost {

namespace {

// Animations are numbered across the process: --test runs several files into
// one folder.
int animations_begun = 0;

}  // namespace

Result Animation::begin(const std::string& folder, const std::string& gif, double update_ms) {
    if (active_) return {"an animation is already being made"};
    active_ = true;
    folder_ = folder;
    gif_ = gif;
    stem_ = "animation-" + std::to_string(++animations_begun);
    update_ms_ = update_ms;
    held_ = {};
    held_ms_ = 0;
    written_.clear();
    return {};
}

// A frame no update followed was never on show: it is left out.
Result Animation::write_held() {
    if (held_.width <= 0 || held_ms_ <= 0) return {};
    char number[16];
    snprintf(number, sizeof number, "-%05u.png", unsigned(written_.size() + 1));
    const std::string file = stem_ + number;
    if (std::string e = write_png_file(held_, join_path(folder_, file)); !e.empty()) return {e};
    written_.push_back({file, held_ms_});
    return {};
}

Result Animation::add(const Picture& picture, double ms) {
    if (!active_ || picture.width <= 0) return {};
    if (held_.width == picture.width && held_.height == picture.height && held_.rgba == picture.rgba) {
        held_ms_ += ms;
        return {};
    }
    if (Result s = write_held(); !s) return s;
    held_ = picture;
    held_ms_ = ms;
    return {};
}

Result Animation::end() {
    if (!active_) return {};
    active_ = false;
    // The last picture stays at least an update, even when none followed it.
    if (held_ms_ <= 0) held_ms_ = update_ms_;
    if (Result s = write_held(); !s) return s;
    held_ = {};
    if (written_.empty()) return {gif_ + ": no picture was drawn for the animation"};
    std::string text = "gif " + gif_ + "\n";
    for (const Written& w : written_) {
        char ms[32];
        snprintf(ms, sizeof ms, " %.3f\n", w.ms);
        text += "frame " + w.file + ms;
    }
    written_.clear();
    return {write_output_file(join_path(folder_, stem_ + ".txt"), ANIMATION_LIST, text)};
}

}  // namespace panelhost
