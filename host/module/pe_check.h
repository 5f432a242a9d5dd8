// Reads a file's PE headers before it is handed to the loader, so that a file
// the loader would refuse with a vague code is named for what it is.
#pragma once

#include <string>

namespace panelhost {

// Empty when `path` is a 32-bit x86 (PE32) DLL; otherwise why it is not.
// The reason does not repeat the path.
std::string check_pe32_dll(const std::string& path);

}  // namespace panelhost
