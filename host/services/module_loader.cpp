// Loading and unloading gauge modules, as the simulator does it: the file
// opened and checked (module_file.h), then the service table handed over and
// module_init called.
#include <windows.h>

#include <algorithm>

#include "audio/recording_dsound.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "module/import_slots.h"
#include "module/module_file.h"
#include "services/panel_host.h"

namespace panelhost {

extern PanelHost* active_host;

namespace {

// A module's named raw-data resources, for finding the one a pointer lies in.
struct ResourceSearch {
    const uint8_t* p;
    std::string found;
};

BOOL CALLBACK look_in_resource(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR context) {
    auto* search = reinterpret_cast<ResourceSearch*>(context);
    if (IS_INTRESOURCE(name)) return TRUE;
    HRSRC info = FindResourceA(module, name, type);
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (bytes && search->p >= bytes && search->p < bytes + SizeofResource(module, info)) {
        search->found = name;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

PanelHost::PanelHost(HostOptions options)
    : options_(options), previous_(active_host), sound_recorder_(std::make_unique<DirectSoundRecorder>(sound_)) {
    active_host = this;
    sound_recorder_->trace = options_.trace;
    sound_recorder_->own_device_when_none = options_.own_sound_device;
    sound_.name_source = [this](const void* p) { return sound_resource_at(p); };
}

std::string PanelHost::sound_resource_at(const void* p) const {
    for (auto& m : modules_) {
        if (!m->image.contains(p)) continue;
        // The directory was walked and checked at load; the system's look-ups
        // read only what it holds.
        ResourceSearch search{static_cast<const uint8_t*>(p), {}};
        EnumResourceNamesA(static_cast<HMODULE>(m->handle), MAKEINTRESOURCEA(10), look_in_resource,
                           reinterpret_cast<LONG_PTR>(&search));
        return search.found;
    }
    return {};
}

// The module's DirectSoundCreate, by ordinal or by name, pointed at the
// recorder, which calls the one the loader bound.
std::string PanelHost::record_sound_of(Module& module) {
    HMODULE dsound = GetModuleHandleA("dsound.dll");
    if (!options_.record_sound || !dsound) return {};
    auto* real = reinterpret_cast<void*>(GetProcAddress(dsound, MAKEINTRESOURCEA(1)));
    for (void** slot : import_slots_holding(module.image, "dsound.dll", real)) {
        if (std::string why = replace_import(slot, reinterpret_cast<void*>(&recording_direct_sound_create));
            !why.empty())
            return why;
        set_real_direct_sound_create(reinterpret_cast<DirectSoundCreateFn>(real));
    }
    return {};
}

PanelHost::~PanelHost() {
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        for (auto& gauge : (*it)->gauges)
            if (gauge->installed) (void)kill(*gauge);
    }
    while (!modules_.empty()) (void)unload(*modules_.back());
    active_host = previous_;
}

Result PanelHost::load(const std::string& path, Module** loaded) {
    // In full: a relative path names a file from the current folder, where
    // LoadLibrary would first look along the DLL search path.
    const std::string file = full_path(path);
    const std::string at = path + ": ";
    ModuleFile opened;
    if (std::string why = open_module_file(file, opened); !why.empty()) return {at + why};
    for (auto& m : modules_) {
        if (m->handle == opened.handle) {
            (void)close_module_file(opened.handle);
            return {at + "already loaded"};
        }
    }

    auto module = std::make_unique<Module>();
    module->path = path;
    module->handle = opened.handle;
    module->image = opened.image;
    module->linkage = opened.linkage;
    module->import_table = opened.import_table;
    for (GaugeEntry& entry : opened.gauges) {
        auto gauge = std::make_unique<Gauge>();
        gauge->module = module.get();
        gauge->header = entry.header;
        gauge->root = entry.root;
        gauge->name = std::move(entry.name);
        module->gauges.push_back(std::move(gauge));
    }

    if (std::string why = record_sound_of(*module); !why.empty()) {
        close_module_file(opened.handle);
        return {at + why};
    }
    module->import_table->services = service_table();
    Module* m = module.get();
    modules_.push_back(std::move(module));
    if (options_.trace)
        fprintf(options_.trace, "panelhost: loaded %s at %s\n", path.c_str(), hex(word(m->handle)).c_str());
    Result init = call_module_init(*m);
    if (!init) {
        (void)unload(*m);
        return init;
    }
    if (loaded) *loaded = m;
    return {};
}

Result PanelHost::unload(Module& module) {
    Result status = call_module_deinit(module);
    forget_named_in(module);
    sound_recorder_->note_left_behind(&module);
    if (std::string why = close_module_file(module.handle); !why.empty() && status) status = {module.path + ": " + why};
    auto it = std::find_if(modules_.begin(), modules_.end(), [&](auto& m) { return m.get() == &module; });
    if (it != modules_.end()) modules_.erase(it);
    return status;
}

std::vector<Gauge*> PanelHost::gauges() const {
    std::vector<Gauge*> all;
    for (auto& m : modules_)
        for (auto& g : m->gauges) all.push_back(g.get());
    return all;
}

}  // namespace panelhost
