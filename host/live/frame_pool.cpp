#include "live/frame_pool.h"

#include <algorithm>

namespace panelhost {

std::shared_ptr<LiveFrame> FramePool::take() {
    std::unique_ptr<LiveFrame> frame;
    {
        std::lock_guard<std::mutex> lock(free_->mutex);
        auto& frames = free_->frames;
        auto newest = std::max_element(frames.begin(), frames.end(),
                                       [](const auto& a, const auto& b) { return a->number < b->number; });
        if (newest != frames.end()) {
            frame = std::move(*newest);
            frames.erase(newest);
        }
    }
    if (!frame) frame = std::make_unique<LiveFrame>();
    // The last holder's release, under the lock, comes before the next take()
    // of the same frame: whatever it read of the frame is done.
    std::weak_ptr<Free> pool = free_;
    return std::shared_ptr<LiveFrame>(frame.release(), [pool](LiveFrame* f) {
        std::unique_ptr<LiveFrame> back(f);
        if (auto free = pool.lock()) {
            std::lock_guard<std::mutex> lock(free->mutex);
            free->frames.push_back(std::move(back));
        }
    });
}

}  // namespace panelhost
