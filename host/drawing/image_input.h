// Image files read into pictures: the PNG files a scenario expects and the
// BMP files panels are painted with.
#pragma once

#include <string>

#include "base/result.h"
#include "drawing/host_image.h"

namespace panelhost {

struct ImageRead {
    bool opened = false;   // the file could be opened at all (base/regular_file.h)
    bool missing = false;  // not opened, since there is no such file
    Result result;         // read; else why it is not an image the host reads, or, not
                           // opened, why not (a device, a folder, "cannot open it")
    explicit operator bool() const { return result.ok(); }
    // What is wrong with the file at `path`, as one line.
    std::string problem(const std::string& path) const {
        if (missing) return path + ": no such picture (cannot open it)";
        if (!opened) return path + ": " + result.error;
        return path + ": not a PNG or BMP the host reads (" + result.error + ")";
    }
};

// Reads the PNG or BMP file at `path` (a Unix or Windows path) into straight
// RGBA, 8 bits a channel whatever the file holds. Only a regular file is
// opened; one of more than `max_side` pixels a side is refused before it is
// decoded, and a BMP whose sides are 0 or whose pixel rows run past the end
// of the file (drawing/bitmap_bounds.h) before it is decoded too.
ImageRead read_image_file(const std::string& path, int max_side, Picture& out);

// Whether `path` is such a file, from its header alone.
ImageRead check_image_file(const std::string& path);

}  // namespace panelhost
