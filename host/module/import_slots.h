// Where a loaded module calls a DLL's function through its import address
// table, so that the host can put a function of its own in that place
// (services/ points DirectSoundCreate at the sound recorder).
#pragma once

#include <string>
#include <vector>

#include "module/module_image.h"

namespace panelhost {

// Every import address table slot of `image` (a module LoadLibrary mapped and
// whose imports check_imports_resolved found) in a descriptor naming `dll`
// (case ignored) that holds `function`: what the loader bound for an import
// of it, by name or by ordinal.
std::vector<void**> import_slots_holding(const ModuleImage& image, const char* dll, const void* function);

// Writes `replacement` into `slot`, a slot import_slots_holding found: empty,
// or why not.
std::string replace_import(void** slot, void* replacement);

}  // namespace panelhost
