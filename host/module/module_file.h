// A gauge module opened as the simulator opens one, up to the point where it
// would hand over its service table: the file's PE headers checked, the DLL
// loaded, its image and resource directory checked, `Linkage` and
// `ImportTable` found and their tags read, and every gauge header the
// Linkage lists checked where it points. Nothing of the module runs here but
// what LoadLibrary itself runs, its TLS callbacks and DllMain, watched as
// every call into a gauge is (loader_calls.h).
#pragma once

#include <string>
#include <vector>

#include "module/module_image.h"
#include "panel_records.h"

namespace panelhost {

struct GaugeEntry {
    GaugeHeader* header = nullptr;
    ElementHeader* root = nullptr;  // first entry of the header's element_list
    std::string name;
};

struct ModuleFile {
    void* handle = nullptr;  // HMODULE
    ModuleImage image;       // from the mapped headers: every record pointer is checked against it
    Linkage* linkage = nullptr;
    ImportTable* import_table = nullptr;
    std::vector<GaugeEntry> gauges;  // in Linkage order, at least one
};

// Opens `file`, a Windows path. Empty and `out` filled, or why not in one
// line (the library already freed again).
std::string open_module_file(const std::string& file, ModuleFile& out);

// Frees what open_module_file loaded: empty, or the detach call that left
// the stack moved.
std::string close_module_file(void* handle);

}  // namespace panelhost
