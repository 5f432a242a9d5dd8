// The RGBA pictures the host draws, and the bitmaps it installs: each with
// the HostImage record the gauges see (panel_records.h).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "panel_records.h"

namespace panelhost {

// RGBA, 8 bits a channel, rows top-down. Alpha 0 marks see-through pixels
// (pure black in a gauge bitmap) and pixels nothing was drawn on.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint32_t pixel(int x, int y) const;  // 0xRRGGBBAA; 0 outside
    bool opaque(int x, int y) const { return (pixel(x, y) & 0xFF) != 0; }
};

// Where each row of a picture is opaque, found once when it is loaded, so
// that drawing copies whole runs of pixels: row y's runs are
// runs[row_start[y]] up to runs[row_start[y + 1]], left to right.
struct OpaqueRuns {
    struct Run {
        int32_t begin, end;  // columns [begin, end)
    };
    std::vector<uint32_t> row_start;  // height + 1 entries
    std::vector<Run> runs;
};

// A needle's picture inside a see-through border, made once when it is
// installed: turned sampling then reads whatever pixel a row reaches without
// a bounds check.
struct NeedlePicture {
    static constexpr int BORDER = 8;
    int width = 0, height = 0;     // the picture's own size
    int stride = 0;                // pixels a row of `pixels`: width + 2 BORDER
    std::vector<uint32_t> pixels;  // the picture's RGBA bytes, bordered

    // The convex hull of the opaque pixels (each a unit square): its corners
    // in picture coordinates, in order around it. A sample outside it cannot
    // be opaque, so turned rows skip it. Empty when no pixel is opaque.
    struct Corner {
        int32_t x, y;
    };
    std::vector<Corner> hull;
};

// Finds the runs of `picture`'s rows whose alpha is not 0.
void find_opaque_runs(const Picture& picture, OpaqueRuns& runs);

// An installed bitmap: the record the gauge sees and the pixels behind it.
struct LoadedImage {
    HostImage record;
    Picture picture;
    OpaqueRuns runs;
};

// Loads bitmap `id` of `module` (an 8-, 24- or 32-bit uncompressed DIB).
// Returns null and sets `error` when the resource is missing or malformed.
std::unique_ptr<LoadedImage> load_bitmap_resource(void* module, uint32_t id, std::string& error);

// Whether `id` exists as a bitmap resource of `module`.
bool bitmap_resource_exists(void* module, uint32_t id);

// The ids of `module`'s bitmap resources named by number, in id order.
std::vector<uint32_t> bitmap_resource_ids(void* module);

// The width and height bitmap `id` of `module` says it has, read from its
// header alone; false when it has no header to read them from.
bool bitmap_resource_size(void* module, uint32_t id, int& width, int& height);

}  // namespace panelhost
