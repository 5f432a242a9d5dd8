// Loading and unloading gauge modules, as the simulator does it: the file
// opened and checked (module_file.h), then the service table handed over and
// module_init called.
#include <algorithm>

#include "base/wine_path.h"
#include "base/words.h"
#include "module/module_file.h"
#include "services/panel_host.h"

namespace panelhost {

extern PanelHost* active_host;

PanelHost::PanelHost(HostOptions options) : options_(options), previous_(active_host) { active_host = this; }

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
