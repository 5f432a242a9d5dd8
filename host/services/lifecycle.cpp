// Calling into gauges, and the call log every service writes to. The trace
// quotes the module's names, made printable as one line.
#include "audio/recording_dsound.h"
#include "base/words.h"
#include "module/call_thunk.h"
#include "services/panel_host.h"

namespace panelhost {

std::string gauge_prefix(const Gauge& gauge) { return "gauge \"" + gauge.name + "\": "; }

namespace {

// What the watchdog calls a module entry or a lifecycle callback, as the stack check does.
std::string module_entry_name(const void* module, const void* field, const void*) {
    // The untyped pointers must be those call_module_entry puts in its CallSite: the Module, then
    // the field's name as a C string.
    return static_cast<const Module*>(module)->path + ": Linkage." + static_cast<const char*>(field);
}

// Here the first pointer is the Gauge, as gauge_callback fills its CallSite; the two name
// functions are not interchangeable.
std::string gauge_callback_name(const void* gauge, const void* field, const void*) {
    return gauge_prefix(*static_cast<const Gauge*>(gauge)) + static_cast<const char*>(field) + " callback";
}

}  // namespace

// Runs `call` with `gauge` as the running one and turns the first fail() made meanwhile into the
// Result. Runs may nest: the outer gauge and its pending error are set aside and put back, so an
// inner failure goes to the inner caller alone. A null gauge stands for a module entry, whose
// errors get no gauge prefix.
Result PanelHost::run_callback(Gauge* gauge, const std::string& what, const std::function<void()>& call) {
    if (options_.trace) fprintf(options_.trace, "panelhost: -> %s\n", printable(what).c_str());
    Gauge* outer = running_;
    std::string outer_error = std::move(pending_error_);
    running_ = gauge;
    // A moved-from string has no promised content, so it is cleared before the call can add an
    // error.
    pending_error_.clear();
    // What the gauge plays is its own.
    sound_.set_caller(gauge ? &gauge->name : nullptr);
    sound_recorder_->set_owner(gauge ? gauge->module : nullptr);
    call();
    running_ = outer;
    sound_.set_caller(outer ? &outer->name : nullptr);
    sound_recorder_->set_owner(outer ? outer->module : nullptr);
    // Taken before the outer error is put back, which would overwrite it.
    std::string error = std::move(pending_error_);
    pending_error_ = std::move(outer_error);
    if (error.empty()) return {};
    return {(gauge ? gauge_prefix(*gauge) : std::string()) + error};
}

// The first message of a run is the one returned; later ones reach the trace alone. Nothing is
// thrown, so the caller goes on after this and must return by itself.
void PanelHost::fail(const std::string& message) {
    if (options_.trace) fprintf(options_.trace, "panelhost: error: %s\n", printable(message).c_str());
    if (pending_error_.empty()) pending_error_ = message;
}

// A warning does not fail the callback; it stays with the gauge until the next install clears the
// list.
void PanelHost::warn(Gauge& gauge, const std::string& message) {
    const std::string line = gauge_prefix(gauge) + message;
    if (options_.trace) fprintf(options_.trace, "panelhost: warning: %s\n", printable(line).c_str());
    gauge.warnings.push_back(line);
}

void PanelHost::fail(Service service, const std::string& message) {
    fail(std::string(slot_of(service).name) + ": " + message);
}

// Traces the call and keeps it in calls_, the oldest dropped first: with a limit of 3, the fourth
// call pushes out the first. The caller is the running gauge's header, null during a module entry.
void PanelHost::log_call(Service service, std::initializer_list<uint32_t> args, std::string name) {
    const ServiceSlot& slot = slot_of(service);
    if (options_.trace) {
        std::string line = std::string(slot.name) + "(";
        for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + hex(args.begin()[i]);
        if (!name.empty()) line += " \"" + name + "\"";
        line += ")";
        const std::string gauge = running_ ? "[" + running_->name + "] " : std::string();
        fprintf(options_.trace, "panelhost:    %s%s\n", printable(gauge).c_str(), printable(line).c_str());
    }
    // With a limit of 0 the size test below would hold for an empty log, and pop_front would have
    // nothing to remove.
    if (options_.call_log_limit == 0) return;
    if (calls_.size() >= options_.call_log_limit) calls_.pop_front();
    calls_.push_back(ServiceCall{
        .offset = slot.offset,
        .service = slot.name,
        .args = args,
        .name = std::move(name),
        .caller = running_ ? running_->header : nullptr,
    });
}

// Every service starts here, so the gauges are looked through in place.
Gauge* PanelHost::gauge_of_root(ElementHeader* root, Service service) {
    for (auto& m : modules_)
        for (auto& g : m->gauges)
            if (g->root == root) return g.get();
    // Reached only when no root matched, so the vector gauges() builds costs nothing on a good
    // call. This pass only picks the clearer message; it returns null either way.
    for (Gauge* g : gauges()) {
        if (reinterpret_cast<const void*>(g->header->element_list) == root) {
            fail(service, "given the root list's address instead of its root element");
            return nullptr;
        }
    }
    fail(service, hex(word(root)) + " is not the root element of a loaded gauge");
    return nullptr;
}

// As with gauge_of_root, null means the failure is already recorded through fail().
Gauge* PanelHost::gauge_of_header(GaugeHeader* header, Service service) {
    for (auto& m : modules_)
        for (auto& g : m->gauges)
            if (g->header == header) return g.get();
    fail(service, hex(word(header)) + " is not the header of a loaded gauge");
    return nullptr;
}

// --- lifecycle entries ------------------------------------------------------

// Module entries and gauge callbacks go through the call thunk; one that
// leaves the stack pointer moved fails, named with what it was.
// module_init and module_deinit take no arguments and return nothing.
Result PanelHost::call_module_entry(Module& module, const char* field, module_entry_fn entry) {
    // A module without this entry counts as success, whereas gauge_callback makes a missing
    // callback an error.
    if (!entry) return {};
    return run_callback(nullptr, std::string(field) + " " + module.path, [&] {
        const CallSite site{module_entry_name, &module, field};
        // fail() has to be called inside the closure, while run_callback still collects errors. If
        // a service failed earlier in the entry, that message is returned and the stack fault is
        // only traced.
        if (ThunkResult r = call_gauge(reinterpret_cast<const void*>(entry), {}, site); r.esp_moved)
            fail(module.path + ": Linkage." + field + " " + stack_fault(r, 0));
    });
}

Result PanelHost::call_module_init(Module& module) {
    return call_module_entry(module, "module_init", module.linkage->module_init);
}

Result PanelHost::call_module_deinit(Module& module) {
    return call_module_entry(module, "module_deinit", module.linkage->module_deinit);
}

Result PanelHost::gauge_callback(Gauge& gauge, const char* field, const void* code,
                                 std::initializer_list<uint32_t> args) {
    // Returned directly rather than through fail(), so an error pending in an outer callback is
    // left alone.
    if (!code) return {"gauge \"" + gauge.name + "\" has no " + field + " callback"};
    // The name is for the trace alone; a round without one builds no text.
    const std::string what = options_.trace ? std::string(field) + " \"" + gauge.name + "\"" : std::string();
    // Two words in the closure, which std::function keeps without the heap.
    const struct {
        const char* field;
        const void* code;
        std::initializer_list<uint32_t> args;
        CallSite site;
    } call{field, code, args, {gauge_callback_name, &gauge, field}};
    // `call` is captured by reference, which holds because run_callback runs the closure before it
    // returns. The argument list's array belongs to the caller's expression and outlives it too.
    return run_callback(&gauge, what, [this, &call] {
        if (ThunkResult r = call_gauge(call.code, call.args, call.site); r.esp_moved)
            fail(std::string(call.field) + " callback " + stack_fault(r, call.args.size()));
    });
}

// The field's name serves as both the header member and the text for messages:
// GAUGE_CALLBACK(generate, value) calls gauge.header->generate with one argument and names it
// "generate". It needs a local called `gauge`.
#define GAUGE_CALLBACK(field, ...) \
    gauge_callback(gauge, #field, reinterpret_cast<const void*>(gauge.header->field), {__VA_ARGS__})

Result PanelHost::install(Gauge& gauge) {
    // Cleared first, so that after a reinstall the list holds only warnings given from this
    // install on.
    gauge.warnings.clear();
    Result status = GAUGE_CALLBACK(install, word(gauge.module->handle));
    // A refused install leaves nothing half-installed to draw or click.
    if (!status) forget_install(gauge);
    return status;
}
Result PanelHost::initialize(Gauge& gauge) { return GAUGE_CALLBACK(initialize); }
Result PanelHost::update(Gauge& gauge) { return GAUGE_CALLBACK(update); }
Result PanelHost::generate(Gauge& gauge, uint32_t value) { return GAUGE_CALLBACK(generate, value); }
Result PanelHost::draw(Gauge& gauge) { return GAUGE_CALLBACK(draw); }
Result PanelHost::query(Gauge& gauge) { return GAUGE_CALLBACK(query); }
Result PanelHost::kill(Gauge& gauge) { return GAUGE_CALLBACK(kill); }

#undef GAUGE_CALLBACK

// Stops at the first gauge that fails and returns its error; the gauges after it are not called.
Result PanelHost::for_all(Result (PanelHost::*callback)(Gauge&)) {
    for (auto& m : modules_)
        for (auto& g : m->gauges)
            if (Result s = (this->*callback)(*g); !s) return s;
    return {};
}

// Each step is done for the whole list before the next begins: for A and B, kill A, kill B,
// install A, install B, initialize A, initialize B. The first failure ends it where it stands, so
// if B's install fails, A is left installed but not initialized again.
Result PanelHost::kill_install(const std::vector<Gauge*>& gauges) {
    for (Result (PanelHost::*call)(Gauge&) : {&PanelHost::kill, &PanelHost::install, &PanelHost::initialize})
        for (Gauge* g : gauges)
            if (Result s = (this->*call)(*g); !s) return s;
    return {};
}

// --- host variables -------------------------------------------------------

double PanelHost::variable(uint32_t id) const {
    // Looked up with find, so reading an id that was never set gives 0.0 and adds no entry.
    auto it = variables_.find(id);
    return it == variables_.end() ? 0.0 : it->second;
}

}  // namespace panelhost
