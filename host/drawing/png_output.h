// Pictures as PNG, for files and for the live panel's replies.
#pragma once

#include <string>

#include "drawing/host_image.h"

namespace panelhost {

// Writes `picture` (straight RGBA) to `path`, a Unix or Windows path, whole
// or not at all (base/output_file.h): empty, or why not.
std::string write_png_file(const Picture& picture, const std::string& path);

// The PNG file of `width` x `height` straight RGBA pixels, rows top down;
// empty if it could not be made.
std::string png_bytes(int width, int height, const void* rgba);

}  // namespace panelhost
