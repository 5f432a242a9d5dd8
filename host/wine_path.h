// File names from the command line and the tests, as Windows calls take them.
#pragma once

#include <string>

namespace panelhost {

// An absolute Unix path ("/tmp/x") is reached through Wine's Z: drive; a
// Windows path, and a UNC path ("//server"), is left as it is.
inline std::string windows_path(const std::string& path) {
    return path.size() > 1 && path[0] == '/' && path[1] != '/' ? "Z:" + path : path;
}

}  // namespace panelhost
