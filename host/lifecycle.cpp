// Calling into gauges, and the call log every service writes to.
#include "panel_host.h"
#include "words.h"

namespace panelhost {

// Runs one callback and turns what fail() recorded during it into a Status. The running gauge and
// pending error are set aside first and put back afterwards, so a callback started from within
// another reports only its own error and the outer one keeps any it already had. `gauge` is null
// for module entries, whose errors then carry no gauge name.
Status PanelHost::run_callback(Gauge* gauge, const std::string& what, const std::function<void()>& call) {
    if (options_.trace) fprintf(options_.trace, "panelhost: -> %s\n", what.c_str());
    Gauge* outer = running_;
    std::string outer_error = std::move(pending_error_);
    running_ = gauge;
    pending_error_.clear();
    call();
    running_ = outer;
    std::string error = std::move(pending_error_);
    pending_error_ = std::move(outer_error);
    if (error.empty()) return {};
    return {(gauge ? "gauge \"" + gauge->name + "\": " : std::string()) + error};
}

// Only the first message of a callback is kept for its Status; later ones reach the trace alone.
void PanelHost::fail(const std::string& message) {
    if (options_.trace) fprintf(options_.trace, "panelhost: error: %s\n", message.c_str());
    if (pending_error_.empty()) pending_error_ = message;
}

void PanelHost::fail(Service service, const std::string& message) {
    fail(std::string(slot_of(service).name) + ": " + message);
}

void PanelHost::log_call(Service service, std::vector<uint32_t> args, std::string name) {
    const ServiceSlot& slot = slot_of(service);
    if (options_.trace) {
        std::string line = std::string(slot.name) + "(";
        for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + hex(args[i]);
        if (!name.empty()) line += " \"" + name + "\"";
        line += ")";
        fprintf(options_.trace, "panelhost:    %s%s\n", running_ ? ("[" + running_->name + "] ").c_str() : "",
                line.c_str());
    }
    // The trace line above reads args and name, so it has to come before they are moved from here.
    // The caller is null when no gauge is running, as during module_init.
    calls_.push_back(ServiceCall{
        .offset = slot.offset,
        .service = slot.name,
        .args = std::move(args),
        .name = std::move(name),
        .caller = running_ ? running_->header : nullptr,
    });
}

// All roots are compared before any list address, so a real match wins over the more specific
// error. Both failures are recorded through fail() and give null.
Gauge* PanelHost::gauge_of_root(ElementHeader* root, Service service) {
    for (Gauge* g : gauges())
        if (g->root == root) return g;
    for (Gauge* g : gauges()) {
        if (reinterpret_cast<const void*>(g->header->element_list) == root) {
            fail(service, "given the root list's address instead of its root element");
            return nullptr;
        }
    }
    fail(service, hex(word(root)) + " is not the root element of a loaded gauge");
    return nullptr;
}

Gauge* PanelHost::gauge_of_header(GaugeHeader* header, Service service) {
    for (Gauge* g : gauges())
        if (g->header == header) return g;
    fail(service, hex(word(header)) + " is not the header of a loaded gauge");
    return nullptr;
}

// --- lifecycle entries ------------------------------------------------------

Status PanelHost::call_module_init(Module& module) {
    // A module without this entry counts as success, whereas a gauge lacking a callback is an
    // error.
    if (!module.linkage->module_init) return {};
    return run_callback(nullptr, "module_init " + module.path, [&] { module.linkage->module_init(); });
}

Status PanelHost::call_module_deinit(Module& module) {
    if (!module.linkage->module_deinit) return {};
    return run_callback(nullptr, "module_deinit " + module.path, [&] { module.linkage->module_deinit(); });
}

// Expects a parameter called `gauge` in the function using it. The field's name serves both as the
// member called and, through #field, as the text in the trace and the error.
#define GAUGE_CALLBACK(field, ...)                                                                         \
    if (!gauge.header->field) return {"gauge \"" + gauge.name + "\" has no " #field " callback"};          \
    return run_callback(&gauge, #field " \"" + gauge.name + "\"", [&] { gauge.header->field(__VA_ARGS__); })

// Written out rather than through GAUGE_CALLBACK, which returns at once: here the status must be
// looked at after the callback and before returning.
Status PanelHost::install(Gauge& gauge) {
    if (!gauge.header->install) return {"gauge \"" + gauge.name + "\" has no install callback"};
    Status status = run_callback(&gauge, "install \"" + gauge.name + "\"", [&] {
        gauge.header->install(word(gauge.module->handle));
    });
    // A refused install leaves nothing half-installed to draw or click.
    if (!status) forget_install(gauge);
    return status;
}
Status PanelHost::initialize(Gauge& gauge) { GAUGE_CALLBACK(initialize); }
Status PanelHost::update(Gauge& gauge) { GAUGE_CALLBACK(update); }
Status PanelHost::generate(Gauge& gauge, uint32_t value) { GAUGE_CALLBACK(generate, value); }
Status PanelHost::draw(Gauge& gauge) { GAUGE_CALLBACK(draw); }
Status PanelHost::query(Gauge& gauge) { GAUGE_CALLBACK(query); }
Status PanelHost::kill(Gauge& gauge) { GAUGE_CALLBACK(kill); }

#undef GAUGE_CALLBACK

// Stops at the first gauge that fails and returns its status, so the gauges after it are not
// called.
Status PanelHost::for_all(Status (PanelHost::*callback)(Gauge&)) {
    for (Gauge* g : gauges())
        if (Status s = (this->*callback)(*g); !s) return s;
    return {};
}

// --- host variables -------------------------------------------------------

double PanelHost::variable(uint32_t id) const {
    // A variable never set reads as 0.0, and looking it up adds no entry.
    auto it = variables_.find(id);
    return it == variables_.end() ? 0.0 : it->second;
}

}  // namespace panelhost
