// The files a panel.cfg names: gauge modules by name along a search path,
// and a window's background bitmap beside the panel.cfg.
#pragma once

#include <string>
#include <vector>

#include "drawing/host_image.h"

namespace panelhost {

// The one rule for names of files in a panel.cfg (modules and bitmaps): a
// file's name alone, found in the panel's folder or the given folders; not a
// path, not a name Windows takes for a device. Empty, or why not, e.g.
// `bitmap name "../bg.bmp" is a path; name the file alone`. `what` is
// "module" or "bitmap".
std::string check_file_name(const char* what, const std::string& name);

// The module file for `name` ("wzt_sparkbox" or "wzt_sparkbox.gau"): the
// first folder of `folders` that holds it. Empty, and `error` saying where it
// looked, when none does.
std::string find_module(const std::string& name, const std::vector<std::string>& folders, std::string& error);

// Background bitmaps measure 1 to this many pixels a side.
inline constexpr int MAX_BACKGROUND_SIDE = 4096;

// A .bmp file as straight RGBA, see-through where it is pure black as every
// bitmap is (drawing/bitmap_bounds.h). Its header is checked before anything
// is decoded (drawing/image_input.h): each side 1 to MAX_BACKGROUND_SIDE, and
// the pixel rows it declares inside the file. Empty, or what is wrong,
// starting with `path`.
std::string load_bitmap_file(const std::string& path, Picture& picture);

}  // namespace panelhost
