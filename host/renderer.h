// Putting element pictures into a gauge's frame. See-through pixels (alpha 0)
// leave the frame as it was; everything outside the frame is clipped.
#pragma once

#include "host_image.h"
#include "panel_records.h"

namespace panelhost {

// Starts a frame of `width` x `height` (its buffer is kept from frame to
// frame): see-through everywhere, except that `first`, when given, is drawn
// at `at` in the same pass, as draw_image would draw it onto the clear frame.
void start_frame(Picture& frame, int width, int height, const LoadedImage* first = nullptr, PanelPoint at = {});

// `image` with its top-left pixel at frame pixel `at`, copied run by run.
void draw_image(Picture& frame, const LoadedImage& image, PanelPoint at);

// A needle: `image` points to the right of `pivot` (a pixel of the image);
// drawn turned so that `pivot` lands on frame pixel `position` and the needle
// points at `angle` degrees clockwise from straight up. Nearest-neighbour
// sampling by inverse mapping.
void draw_needle(Picture& frame, const Picture& image, PanelPoint pivot, PanelPoint position, double angle);

}  // namespace panelhost
