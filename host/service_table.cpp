// The table of service entry points whose address goes into each module's
// ImportTable. The entries are stdcall and forward to the active host.
#include <windows.h>

#include <stdio.h>

#include <utility>

#include "panel_host.h"

namespace panelhost {

// The host that the service entries forward to. A gauge calls a service as a plain function with
// no host among its arguments, so the entries have to find it here. While it is null, a service
// call ends the process.
PanelHost* active_host = nullptr;

namespace {

// A slot this host does not offer. Its arguments are unknown, so the stack
// cannot be cleaned up correctly: say where the gauge went and stop.
[[noreturn]] void unknown_slot(unsigned offset) {
    // ExitProcess does not flush C streams, so whatever is still buffered on stdout would be lost
    // without this.
    fflush(stdout);
    fprintf(stderr, "panelhost: error: gauge called service slot 0x%02X, which this host does not offer\n", offset);
    fflush(stderr);
    ExitProcess(3);
}

// One function per slot: a called function cannot tell which slot it was reached through, so the
// offset is compiled into it.
template <unsigned Offset>
void PANEL_CALL stub() {
    unknown_slot(Offset);
}

template <size_t... I>
void fill_stubs(void** slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void*>(&stub<unsigned(I * 4)>)), ...);
}

}  // namespace

// Slots past the last service this host knows also report their offset.
struct HostTable {
    // Must stay the first member: the stubs count offsets from the start of HostTable, and a gauge
    // counts them from the start of PanelServices.
    PanelServices services;
    void* beyond[64];
};

// The functions whose addresses fill the table. Each is static, to have the plain stdcall
// signature a gauge expects, and looks the host up anew on each call, so the table stays valid
// when active_host changes.
struct ServiceEntry {
    static PanelHost& host() {
        if (!active_host) {  // a module outlived its host
            fprintf(stderr, "panelhost: error: service called with no panel host active\n");
            ExitProcess(3);
        }
        return *active_host;
    }
    static void PANEL_CALL element_list_query(ElementHeader* root) { host().element_list_query(root); }
    static void PANEL_CALL element_list_install(ElementHeader* root, uint32_t handle) {
        host().element_list_install(root, handle);
    }
    static void PANEL_CALL element_list_initialize(ElementHeader* root) { host().element_list_initialize(root); }
    static void PANEL_CALL element_list_update(ElementHeader* root) { host().element_list_update(root); }
    static void PANEL_CALL element_list_generate(ElementHeader* root, uint32_t value) {
        host().element_list_generate(root, value);
    }
    static void PANEL_CALL element_list_plot(ElementHeader* root) { host().element_list_plot(root); }
    static void PANEL_CALL element_list_kill(ElementHeader* root) { host().element_list_kill(root); }
    static void PANEL_CALL mouse_list_install(MouseRect* list, GaugeHeader* gauge, void* area) {
        host().mouse_list_install(list, gauge, area);
    }
    static void PANEL_CALL mouse_list_register(MouseRect* list, GaugeHeader* gauge) {
        host().mouse_list_register(list, gauge);
    }
    static void PANEL_CALL mouse_list_unregister(MouseRect* list, GaugeHeader* gauge) {
        host().mouse_list_unregister(list, gauge);
    }
    static void PANEL_CALL trigger_key_event(uint32_t event, uint32_t parameter) {
        host().trigger_key_event(event, parameter);
    }
    static void PANEL_CALL register_var_by_name(void* var, uint32_t type_code, const char* name) {
        host().register_var_by_name(var, type_code, name);
    }
    static void PANEL_CALL initialize_var_by_name(ModuleVar* var, const char* name) {
        host().initialize_var_by_name(var, name);
    }
    static void PANEL_CALL unregister_var_by_name(const char* name) { host().unregister_var_by_name(name); }

    static HostTable make() {
        HostTable host_table;
        // Stubs go into all the slots first and the known services then replace theirs. The other
        // way round, the stubs would overwrite the services. The count covers `beyond` as well as
        // `services`.
        fill_stubs(reinterpret_cast<void**>(&host_table), std::make_index_sequence<sizeof(HostTable) / 4>());
        PanelServices& table = host_table.services;
        table.element_list_query = element_list_query;
        table.element_list_install = element_list_install;
        table.element_list_initialize = element_list_initialize;
        table.element_list_update = element_list_update;
        table.element_list_generate = element_list_generate;
        table.element_list_plot = element_list_plot;
        table.element_list_kill = element_list_kill;
        table.mouse_list_install = mouse_list_install;
        table.mouse_list_register = mouse_list_register;
        table.mouse_list_unregister = mouse_list_unregister;
        table.trigger_key_event = trigger_key_event;
        table.register_var_by_name = register_var_by_name;
        table.initialize_var_by_name = initialize_var_by_name;
        table.unregister_var_by_name = unregister_var_by_name;
        return host_table;
    }
};

PanelServices* service_table() {
    // Built on the first call and kept until the process ends. Modules hold this address in their
    // ImportTable, so the table must not move or be rebuilt for each caller.
    static HostTable table = ServiceEntry::make();
    return &table.services;
}

}  // namespace panelhost
