// A module's resource directory, walked from its mapped headers before any
// resource is looked up or read: a table, name or data entry that points
// outside the directory or the image is named here instead of faulting in
// the host's reader or the system's look-up.
#pragma once

#include <stdint.h>

#include <string>

#include "module/module_image.h"

namespace panelhost {

// At most this many entries in all (the gauges hold a handful), so a
// directory whose tables share or repeat each other is walked in bounded time.
inline constexpr size_t MAX_RESOURCE_ENTRIES = 4096;

// Empty when every table and entry lies inside the resource directory and
// every resource's data inside one readable section of the image; otherwise
// one line naming the entry, e.g. "resource bitmap 8192 (language 2057): its
// data 0x10021000 is outside the module's image (0x10000000 to 0x10011000)".
// `payload`, when given, gets the sizes of every resource's data added up.
std::string check_resources(const ModuleImage& image, uint64_t* payload = nullptr);

}  // namespace panelhost
