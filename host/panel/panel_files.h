// The files a panel.cfg names: gauge modules by name along a search path,
// and a window's background bitmap.
#pragma once

#include <string>
#include <vector>

#include "drawing/host_image.h"

namespace panelhost {

// The module file for `name` ("wzt_sparkbox" or "wzt_sparkbox.gau"): the
// first folder of `folders` that holds it. Empty, and `error` saying where it
// looked, when none does.
std::string find_module(const std::string& name, const std::vector<std::string>& folders, std::string& error);

// A .bmp file as straight RGBA; pure black is see-through, as in gauge
// bitmaps. Empty, or what is wrong.
std::string load_bitmap_file(const std::string& path, Picture& picture);

}  // namespace panelhost
