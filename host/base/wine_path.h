// File names from the command line, the tests and panel files, as the host's
// Windows calls take them.
#pragma once

#include <string>
#include <vector>

#include "base/words.h"

namespace panelhost {

// An absolute Unix path ("/tmp/x") is reached through Wine's Z: drive; a
// Windows path, and a UNC path ("//server"), is left as it is.
inline std::string windows_path(const std::string& path) {
    return path.size() > 1 && path[0] == '/' && path[1] != '/' ? "Z:" + path : path;
}

// The path in full, as Windows resolves it from the current folder
// ("Z:\work\x.gau" for "x.gau" under Wine in /work); as it is if it cannot.
std::string full_path(const std::string& path);

// A path that names its place from the root: "/tmp/x", "\\server\x", "C:\x"
// or "C:/x"; any other is relative to some folder.
inline bool is_absolute_path(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    const bool letter = path.size() > 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// The folder part of a path ("" for a bare name), with either separator.
inline std::string folder_of(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// The last part of a path, after either separator: the file's own name.
inline std::string base_name(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// `name` inside `folder`, joined with the separator the folder already uses.
inline std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
    return folder + (folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? "\\" : "/") +
           name;
}

// `path` as seen from `folder`, both full Windows paths ("Z:\a\b", either
// separator), written with '/': "../b/c". Empty when they lie on two drives.
inline std::string relative_path(const std::string& folder, const std::string& path) {
    auto parts = [](const std::string& p) {
        std::vector<std::string> out;
        std::string part;
        for (char c : p + "/") {
            if (c != '/' && c != '\\') {
                part += c;
            } else if (!part.empty()) {
                out.push_back(part);
                part.clear();
            }
        }
        return out;
    };
    const std::vector<std::string> from = parts(folder), to = parts(path);
    if (from.empty() || to.empty() || !same_ignoring_case(from[0], to[0])) return {};
    size_t common = 1;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    std::string out;
    for (size_t i = common; i < from.size(); ++i) out += "../";
    for (size_t i = common; i < to.size(); ++i) out += to[i] + (i + 1 < to.size() ? "/" : "");
    return out.empty() ? "." : out;
}

}  // namespace panelhost
