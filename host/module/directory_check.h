// What the loader follows in a module before any of it runs, checked from
// the file's copy (module/file_image.h) before LoadLibrary: every data
// directory the image has, the export directory's tables and names, the
// import descriptors and their thunks, the TLS directory, the relocation
// blocks. Wine's loader and GetProcAddress read these unchecked; a module
// that would fault them is refused in one line instead.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "module/module_image.h"

namespace panelhost {

// Empty, or one line naming the directory, table or entry and its address,
// e.g. "import descriptor 1 (\"KERNEL32.dll\"): its lookup table 0x10030000
// is outside the module's image (0x10000000 to 0x1000C000)". `file_size`
// bounds the certificate table, the one directory held as a file offset.
std::string check_directories(const ModuleImage& image, uint64_t file_size);

// After LoadLibrary, in the mapped image: empty when every import the
// module's lookup tables ask for is exported by the DLL it names. Wine loads
// a module whose import it cannot find and leaves a stub that faults when the
// gauge calls it; Windows refuses such a module, as the host does here.
std::string check_imports_resolved(const ModuleImage& image);

// The DLLs the module imports from, as its import descriptors name them, in
// their order; `error` empty, or why the walk stopped (the names before it
// are given).
std::vector<std::string> imported_dlls(const ModuleImage& image, std::string& error);

}  // namespace panelhost
