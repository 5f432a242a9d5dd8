// Putting element pictures into a gauge's frame. See-through pixels (alpha 0)
// leave the frame as it was; everything outside the frame is clipped.
#pragma once

#include <stdint.h>

#include <vector>

#include "drawing/host_image.h"
#include "drawing/row_spans.h"
#include "panel_records.h"

namespace panelhost {

// A stretch of a frame row that a drawing wrote into: columns [begin, end)
// of row y.
struct TouchedRow {
    int32_t y, begin, end;
};
using TouchedRows = std::vector<TouchedRow>;

// Starts a frame of `width` x `height` (its buffer is kept from frame to
// frame): see-through everywhere, except that `first`, when given, is drawn
// at `at` in the same pass, as draw_image would draw it onto the clear frame.
void start_frame(Picture& frame, int width, int height, const LoadedImage* first = nullptr, PanelPoint at = {});

// `image` with its top-left pixel at frame pixel `at`, copied run by run.
// The rows it drew into go into `touched`, when given.
void draw_image(Picture& frame, const LoadedImage& image, PanelPoint at, TouchedRows* touched = nullptr);

// `picture` in its border, as draw_needle wants it.
void make_needle_picture(const Picture& picture, NeedlePicture& needle);

// A needle: the picture points to the right of `pivot` (a pixel of it);
// drawn turned so that `pivot` lands on frame pixel `position` and the needle
// points at `angle` degrees clockwise from straight up. Nearest-neighbour
// sampling by inverse mapping. The rows it drew into go into `touched`.
void draw_needle(Picture& frame, const NeedlePicture& needle, PanelPoint pivot, PanelPoint position, double angle,
                 TouchedRows* touched = nullptr);
void draw_needle(Picture& frame, const Picture& image, PanelPoint pivot, PanelPoint position, double angle);

// Where draw_needle, given the same, draws: the box of frame pixels its
// turned opaque pixels reach (empty when it has none), and whether frame
// pixel (x, y) takes an opaque pixel of the needle.
PanelRect needle_box(const NeedlePicture& needle, PanelPoint pivot, PanelPoint position, double angle);
bool needle_covers(const NeedlePicture& needle, PanelPoint pivot, PanelPoint position, double angle, int32_t x,
                   int32_t y);

// A gauge's frame kept from plot to plot. Its leading static images (the
// layers) are drawn once into a settled picture, again only when one of them
// moves, hides or shows; each frame starts as that picture, and the later
// elements (icons, needles, static images after them) record the rows they
// draw, which are put back from the settled picture when the next frame
// starts. So every frame comes out as if drawn from clear, at the cost of
// what the later elements cover. The frame must be written by nothing else.
class KeptFrame {
public:
    struct Layer {
        const LoadedImage* image;
        PanelPoint at;
        bool hidden;
        bool operator==(const Layer& o) const {
            return image == o.image && at.x == o.at.x && at.y == o.at.y && hidden == o.hidden;
        }
    };

    // This frame's layers, to be filled before start().
    std::vector<Layer>& layers() {
        next_.clear();
        return next_;
    }

    // `frame` as `width` x `height` with the layers drawn; returns where the
    // later elements record what they draw.
    TouchedRows& start(Picture& frame, int width, int height);

    // The images may be gone (a kill or another install): draw all anew.
    void forget();

    // Once the later elements have drawn: where this frame may differ from
    // the one before it, the rows put back at start() and the rows drawn
    // since, or everywhere when start() drew it anew.
    void changes(RowSpans& out) const;

private:
    std::vector<Layer> drawn_, next_;
    Picture settled_;
    TouchedRows touched_;
    TouchedRows restored_;        // what start() put back from settled_
    bool frame_follows_ = false;  // the frame is settled_ outside touched_
    bool anew_ = true;            // start() copied the whole of settled_
};

}  // namespace panelhost
