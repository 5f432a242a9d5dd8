// The live panel's frames, handed from the loop to the server's thread and
// taken back when the last holder lets go, so that a new picture reuses a
// frame's buffer rather than allocating and filling a window's worth of
// bytes again. A frame taken back still holds the picture it last carried;
// its number says which.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drawing/row_spans.h"

namespace panelhost {

// A window picture that differs from the one before it.
struct LiveFrame {
    uint64_t number = 0;   // 1, 2, ...: one more for every changed picture
    uint64_t updates = 0;  // updates the panel had run when it was drawn
    int width = 0;
    int height = 0;
    std::string rgba;  // straight RGBA, rows top down
    // Where it differs from frame number - 1: a rectangle for each separate
    // change, a change aslant cut into strips (rectangles_of, row_spans.h),
    // and their pixels one rectangle after another, each's rows top down;
    // the whole window for the first frame and after a change of size.
    // `change` is the smallest rectangle holding them all.
    std::vector<PanelRect> changes;
    std::string change_rgba;
    PanelRect change;
};

class FramePool {
public:
    FramePool() : free_(std::make_shared<Free>()) {}
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame nobody else holds: of those taken back, the one with the
    // highest number, else a new one (number 0, empty). Any thread may let go
    // of it; it comes back here, or is freed once the pool is gone.
    std::shared_ptr<LiveFrame> take();

private:
    struct Free {
        std::mutex mutex;
        std::vector<std::unique_ptr<LiveFrame>> frames;
    };
    std::shared_ptr<Free> free_;
};

}  // namespace panelhost
