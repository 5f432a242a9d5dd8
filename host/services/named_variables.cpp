// The named-variable services and the directory behind them, which every
// loaded module shares.
#include <string.h>

#include "base/words.h"
#include "module/memory_check.h"
#include "services/element_tree.h"
#include "services/panel_host.h"

namespace panelhost {

// Lets modules share variables by name: named_ maps each name to an address and a type code, and
// the variable itself stays in its owner's memory. The three services get their name through
// read_name, which reports an unreadable or empty name through fail and returns an empty string,
// so callers need only test for that. The host uses the same directory through register_named and
// the int accessors, which look names up with named.
std::string PanelHost::read_name(const char* name, Service service) {
    long length = bounded_strlen(name, 255);
    if (length < 0) {
        fail(service, "the name is not a readable string");
        return {};
    }
    if (length == 0) fail(service, "empty name");
    return std::string(name, size_t(length));
}

void PanelHost::register_var_by_name(void* var, uint32_t type_code, const char* name) {
    std::string text = read_name(name, Service::register_var_by_name);
    log_call(Service::register_var_by_name, {word(var), type_code, word(name)}, text);
    if (text.empty()) return;
    if (!writable(var, 4)) return fail("register_var_by_name(\"" + text + "\"): the variable is not writable memory");
    // Registering a name again replaces its address and type code.
    named_[text] = NamedVariable{var, type_code};
}

void PanelHost::initialize_var_by_name(ModuleVar* var, const char* name) {
    std::string text = read_name(name, Service::initialize_var_by_name);
    log_call(Service::initialize_var_by_name, {word(var), word(name)}, text);
    // A ModuleVar is a record of the calling gauge's module, which the host writes.
    const TreeRules rules{.image = running_ ? &running_->module->image : nullptr};
    if (std::string why = check_pointer(rules, var, sizeof(ModuleVar), ModuleImage::WRITE); !why.empty())
        return fail("initialize_var_by_name(\"" + text + "\"): the ModuleVar " + why);
    // Null when the name is not offered, so no stale binding survives a rebind.
    const NamedVariable* found = text.empty() ? nullptr : named(text);
    // An unreadable or empty name also clears the pointer, though read_name has already reported
    // the error.
    var->var_ptr = found ? found->address : nullptr;
}

void PanelHost::unregister_var_by_name(const char* name) {
    std::string text = read_name(name, Service::unregister_var_by_name);
    log_call(Service::unregister_var_by_name, {word(name)}, text);
    named_.erase(text);
}

void PanelHost::forget_named_in(const Module& module) {
    // Variables that live in the module's image go with it.
    for (auto it = named_.begin(); it != named_.end();) {
        // erase returns the next entry, so the iterator advances here only when the entry stays.
        if (module.image.contains(it->second.address))
            it = named_.erase(it);
        else
            ++it;
    }
}

void PanelHost::register_named(const std::string& name, void* address, uint32_t type_code) {
    named_[name] = NamedVariable{address, type_code};
}

const NamedVariable* PanelHost::named(const std::string& name) const {
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : &it->second;
}

// The memory is tested at every access, so false can also mean that a registered address is no
// longer writable. The type code is not consulted.
bool PanelHost::write_named_int(const std::string& name, int32_t value) {
    const NamedVariable* v = named(name);
    if (!v || !writable(v->address, 4)) return false;
    memcpy(v->address, &value, 4);
    return true;
}

// On false, value keeps what the caller had in it.
bool PanelHost::read_named_int(const std::string& name, int32_t& value) const {
    const NamedVariable* v = named(name);
    if (!v || !readable(v->address, 4)) return false;
    memcpy(&value, v->address, 4);
    return true;
}

}  // namespace panelhost
