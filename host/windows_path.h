// Paths as the host's Windows calls want them: an absolute Unix path is
// reached through Wine's Z: drive; anything else is a Windows path already.
#pragma once

#include <string>

namespace panelhost {

inline std::string windows_path(const std::string& path) {
    return (path.size() > 1 && path[0] == '/' && path[1] != '/') ? "Z:" + path : path;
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
