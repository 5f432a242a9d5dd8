// File names from the command line, the tests and panel files, as the host's
// Windows calls take them.
#pragma once

#include <string>

namespace panelhost {

// An absolute Unix path ("/tmp/x") is reached through Wine's Z: drive; a
// Windows path, and a UNC path ("//server"), is left as it is.
inline std::string windows_path(const std::string& path) {
    return path.size() > 1 && path[0] == '/' && path[1] != '/' ? "Z:" + path : path;
}

// The folder part of a path ("" for a bare name), with either separator.
inline std::string folder_of(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// `name` inside `folder`, joined with the separator the folder already uses.
inline std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
    return folder + (folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? "\\" : "/") +
           name;
}

}  // namespace panelhost
