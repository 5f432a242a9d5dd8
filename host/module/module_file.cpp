#include "module/module_file.h"

#include <windows.h>

#include <algorithm>

#include "base/wine_path.h"
#include "base/words.h"
#include "module/directory_check.h"
#include "module/export_table.h"
#include "module/file_image.h"
#include "module/loader_calls.h"
#include "module/resource_check.h"

namespace panelhost {

namespace {

constexpr size_t MAX_GAUGES = 16;
constexpr size_t MAX_NAME = 255;

}  // namespace

std::string open_module_file(const std::string& file, ModuleFile& out) {
    // What the loader follows, from the file, before it follows any of it.
    {
        FileImage copy;
        if (std::string why = copy.open(file); !why.empty()) return why;
        if (std::string why = check_directories(copy.image(), copy.file_size()); !why.empty()) return why;
        if (std::string why = check_resources(copy.image()); !why.empty()) return why;
    }

    // Its TLS callbacks and DllMain, which the loader runs, are watched as
    // every call into a gauge is.
    void* handle = nullptr;
    if (std::string why = load_library_watched(file, handle); !why.empty()) return why;
    auto refuse = [&](const std::string& why) {
        free_library_watched(handle);
        return why;
    };

    // Every record pointer below is checked against the image as its own
    // headers describe it: the module may have been relocated, and a pointer
    // that left the image would otherwise be followed into whatever is there.
    ModuleImage image;
    if (std::string why = image.read(handle); !why.empty()) return refuse(why);
    // Again in the mapped image, which the loader relocated and DllMain may
    // have written: before any resource is looked up (the look-up and the
    // readers trust the directory's offsets) and before the exports are read
    // (here, not through GetProcAddress, which trusts the tables).
    if (std::string why = check_resources(image); !why.empty()) return refuse(why);
    if (std::string why = check_imports_resolved(image); !why.empty()) return refuse(why);
    ExportTable exports;
    if (std::string why = exports.read(image); !why.empty()) return refuse(why);
    const void* found[2] = {};
    const char* const names[2] = {"Linkage", "ImportTable"};
    for (int i = 0; i < 2; ++i)
        if (std::string why = exports.find(names[i], found[i]); !why.empty()) return refuse(why);
    auto* linkage = static_cast<Linkage*>(const_cast<void*>(found[0]));
    auto* imports = static_cast<ImportTable*>(const_cast<void*>(found[1]));
    if (!linkage) return refuse("no export named Linkage");
    if (!imports) return refuse("no export named ImportTable");
    if (std::string why = image.check(linkage, sizeof(Linkage), ModuleImage::READ); !why.empty())
        return refuse("Linkage is not readable: " + why);
    if (std::string why = image.check(imports, sizeof(ImportTable), ModuleImage::WRITE); !why.empty())
        return refuse("ImportTable is not in writable memory: " + why);
    const struct {
        const char* name;
        const void* code;
    } entries[] = {
        {"module_init", reinterpret_cast<const void*>(linkage->module_init)},
        {"module_deinit", reinterpret_cast<const void*>(linkage->module_deinit)},
    };
    for (const auto& e : entries) {
        if (!e.code) continue;
        if (std::string why = image.check(e.code, 1, ModuleImage::EXECUTE); !why.empty())
            return refuse(std::string("Linkage.") + e.name + " does not point at code: " + why);
    }
    if (linkage->link_tag != LINK_TAG)
        return refuse("Linkage.link_tag is " + std::to_string(linkage->link_tag) + ", not 19");
    if (imports->services_tag != SERVICES_TAG)
        return refuse("ImportTable.services_tag is " + std::to_string(imports->services_tag) + ", not 15");

    ModuleFile m{.handle = handle, .image = image, .linkage = linkage, .import_table = imports};

    for (size_t i = 0;; ++i) {
        const std::string slot_name = "Linkage.gauges[" + std::to_string(i) + "]";
        if (i >= MAX_GAUGES) return refuse("Linkage.gauges has no end (null) within " + std::to_string(MAX_GAUGES));
        // gauges[] is open-ended past the record's two words.
        GaugeHeader* const* slot = &linkage->gauges[0] + i;
        if (std::string why = image.check(slot, sizeof *slot, ModuleImage::READ); !why.empty())
            return refuse(slot_name + ": the slot " + why + " (the list has no end)");
        GaugeHeader* header = *slot;
        if (!header) break;
        if (std::string why = image.check(header, sizeof(GaugeHeader), ModuleImage::READ); !why.empty())
            return refuse(slot_name + " " + why);
        const std::string which = "gauge " + std::to_string(i) + ": ";
        if (header->version != GAUGE_HEADER_VERSION)
            return refuse(which + "header version is " + std::to_string(header->version) + ", not 610");
        size_t name_length = 0;
        if (std::string why = image.check_string(header->name, MAX_NAME, name_length); !why.empty())
            return refuse(which + "GaugeHeader.name " + why);
        if (std::string why = image.check(header->element_list, sizeof(void*), ModuleImage::READ); !why.empty())
            return refuse(which + "GaugeHeader.element_list " + why);
        ElementHeader* root = header->element_list[0];
        if (!root) return refuse(which + "element_list names no root element");
        if (std::string why = image.check(root, sizeof(ElementHeader), ModuleImage::READ); !why.empty())
            return refuse(which + "the root element (GaugeHeader.element_list entry 0) " + why);
        const struct {
            const char* name;
            const void* code;
        } callbacks[] = {
            {"query", reinterpret_cast<const void*>(header->query)},
            {"install", reinterpret_cast<const void*>(header->install)},
            {"initialize", reinterpret_cast<const void*>(header->initialize)},
            {"update", reinterpret_cast<const void*>(header->update)},
            {"generate", reinterpret_cast<const void*>(header->generate)},
            {"draw", reinterpret_cast<const void*>(header->draw)},
            {"kill", reinterpret_cast<const void*>(header->kill)},
        };
        for (const auto& c : callbacks) {
            if (!c.code) continue;
            if (std::string why = image.check(c.code, 1, ModuleImage::EXECUTE); !why.empty())
                return refuse(which + c.name + " callback does not point at code: GaugeHeader." + c.name + " " + why);
        }
        m.gauges.push_back({header, root, std::string(header->name, name_length)});
    }
    if (m.gauges.empty()) return refuse("Linkage.gauges names no gauge");

    out = std::move(m);
    return {};
}

std::string close_module_file(void* handle) { return free_library_watched(handle); }

}  // namespace panelhost
