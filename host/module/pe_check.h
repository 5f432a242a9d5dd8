// Reads a file's PE headers before it is handed to the loader, so that a file
// the loader would refuse with a vague code is named for what it is.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace panelhost {

// Empty when `headers`, the start of a file, are those of a 32-bit x86
// (PE32) DLL; otherwise why not, e.g. "a 64-bit module; gauges are 32-bit".
std::string check_pe32_dll(const std::vector<uint8_t>& headers);

}  // namespace panelhost
