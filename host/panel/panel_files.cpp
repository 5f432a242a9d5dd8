/*
 * Turns the names in a panel.cfg into files on disk and pixels in memory. A module name is checked
 * to be a bare file name before the folders are tried in order. load_bitmap_file takes a finished
 * path and makes no such check, so the name has to be checked beforehand.
 */
#include "panel/panel_files.h"

#include <windows.h>

#include "base/regular_file.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "drawing/bitmap_bounds.h"
#include "drawing/image_input.h"

namespace panelhost {

namespace {

bool ends_with_gau(const std::string& name) {
    // The length is tested first: size() - 4 would wrap round on a shorter name, and substr would
    // throw.
    return name.size() >= 4 && same_ignoring_case(std::string_view(name).substr(name.size() - 4), ".gau");
}

bool is_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(windows_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string check_file_name(const char* what, const std::string& name) {
    const std::string quoted = std::string(what) + " name \"" + name + "\"";
    // The colon is refused as well because c:bg.bmp names another drive without any slash.
    if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..")
        return quoted + " is a path; name the file alone";
    if (std::string device = device_name(name); !device.empty())
        return quoted + " is a Windows device name (" + device + "), not a file";
    return {};
}

std::string find_module(const std::string& name, const std::vector<std::string>& folders, std::string& error) {
    if (std::string why = check_file_name("module", name); !why.empty()) {
        error = why;
        return {};
    }
    const std::string file = ends_with_gau(name) ? name : name + ".gau";
    std::string looked;
    for (const std::string& folder : folders) {
        const std::string path = join_path(folder, file);
        if (is_file(path)) return path;
        // An empty folder is shown as ".", so the folders "" and "gauges" read "., gauges" in the
        // message.
        looked += (looked.empty() ? "" : ", ") + (folder.empty() ? std::string(".") : folder);
    }
    error = "no module \"" + name + "\": " + file + " is not in " + looked;
    return {};
}

std::string load_bitmap_file(const std::string& path, Picture& picture) {
    const ImageRead r = read_image_file(path, MAX_BACKGROUND_SIDE, picture);
    if (r.missing) return path + ": cannot open the bitmap";
    if (!r.opened) return path + ": " + r.result.error;
    if (!r) return path + ": not a bitmap the host reads (" + r.result.error + ")";
    // Alpha comes from each pixel's colour alone, replacing whatever the reader left there.
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        uint8_t* p = &picture.rgba[i];
        p[3] = bitmap_alpha(p[0], p[1], p[2]);
    }
    return {};
}

}  // namespace panelhost
