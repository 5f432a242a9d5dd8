// A module's export directory, read with every table, count, name and
// ordinal checked against its image. The loader's own GetProcAddress follows
// the same tables unchecked, so the host finds `Linkage` and `ImportTable`
// here instead, and checks the file's copy before LoadLibrary.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "module/module_image.h"

namespace panelhost {

// Export names the host reads are at most this long.
inline constexpr size_t MAX_EXPORT_NAME = 4096;

class ExportTable {
public:
    // Empty when the image has no export directory, or when its record, its
    // module name, its function, name pointer and ordinal tables lie inside
    // the image (each table's count within what its section holds), every
    // name pointer points at a name ended inside its section and every
    // ordinal names one of the functions. Otherwise one line naming the
    // table or entry and its address.
    std::string read(const ModuleImage& image);

    // The address export `name` gives, or null when no export has that name.
    // Empty, or why the export is not an address in the module (forwarded to
    // another DLL). Only after read() succeeded.
    std::string find(const std::string& name, const void*& address) const;

    // What read() found the loader and a look-up read: the record, its
    // module name, its three tables and every name, each with its name in
    // messages. Only after read() succeeded.
    struct Part {
        const uint8_t* at;
        size_t size;
        std::string what;
    };
    const std::vector<Part>& parts() const { return parts_; }

private:
    struct Name {
        std::string text;
        uint32_t ordinal;  // index into the function table
    };
    const ModuleImage* image_ = nullptr;
    ModuleImage::Directory directory_;
    const uint8_t* functions_ = nullptr;
    std::vector<Name> names_;
    std::vector<Part> parts_;
};

}  // namespace panelhost
