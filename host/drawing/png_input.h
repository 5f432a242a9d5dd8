// PNG files read back into pictures: the pictures a scenario expects.
#pragma once

#include <string>

#include "drawing/host_image.h"

namespace panelhost {

// Reads the PNG at `path` (a Unix or Windows path) into straight RGBA, 8 bits
// a channel whatever the file holds: empty, or why not.
std::string read_png_file(const std::string& path, Picture& out);

// Whether `path` is a PNG the host can read, from its header alone: empty, or
// why not.
std::string check_png_file(const std::string& path);

}  // namespace panelhost
