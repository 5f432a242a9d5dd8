/*
 * Resolves a path through windows_path and GetFullPathNameA, giving back the caller's text if that
 * fails.
 */
#include "base/wine_path.h"

#include <windows.h>

namespace panelhost {

std::string full_path(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(windows_path(path).c_str(), sizeof full, full, nullptr);
    return n && n < sizeof full ? std::string(full, n) : path;
}

}  // namespace panelhost
