// Typed calls into the host's service table.
//
// Each wrapper reads ImportTable.services afresh, because the host may write
// the table address at any time before it calls the gauge.
#pragma once

#include "exports.h"

inline PanelServices& panel_services() {
    return **static_cast<PanelServices* volatile*>(&ImportTable.services);
}

inline void element_list_query(ElementHeader* root) { panel_services().element_list_query(root); }
inline void element_list_install(ElementHeader* root, uint32_t resource_handle) {
    panel_services().element_list_install(root, resource_handle);
}
inline void element_list_initialize(ElementHeader* root) { panel_services().element_list_initialize(root); }
inline void element_list_update(ElementHeader* root) { panel_services().element_list_update(root); }
inline void element_list_generate(ElementHeader* root, uint32_t value) {
    panel_services().element_list_generate(root, value);
}
inline void element_list_plot(ElementHeader* root) { panel_services().element_list_plot(root); }
inline void element_list_kill(ElementHeader* root) { panel_services().element_list_kill(root); }
inline void mouse_list_install(MouseRect* list, GaugeHeader* gauge, ImageArea* image_area) {
    panel_services().mouse_list_install(list, gauge, image_area);
}
inline void mouse_list_register(MouseRect* list, GaugeHeader* gauge) {
    panel_services().mouse_list_register(list, gauge);
}
inline void mouse_list_unregister(MouseRect* list, GaugeHeader* gauge) {
    panel_services().mouse_list_unregister(list, gauge);
}
inline void trigger_key_event(uint32_t event, uint32_t parameter) {
    panel_services().trigger_key_event(event, parameter);
}
inline void register_var_by_name(void* var, uint32_t type_code, const char* name) {
    panel_services().register_var_by_name(var, type_code, name);
}
// A 4-byte integer of the gauge's, offered to every gauge under `name`.
inline void register_int32_by_name(int32_t* var, const char* name) {
    register_var_by_name(var, NAMED_VAR_INT32, name);
}
inline void initialize_var_by_name(ModuleVar* var, const char* name) {
    panel_services().initialize_var_by_name(var, name);
}
// The 4-byte integer initialize_var_by_name bound `var` to, or null when no
// gauge offers one under its name.
inline int32_t* bound_int32(const ModuleVar& var) { return static_cast<int32_t*>(var.var_ptr); }
inline void unregister_var_by_name(const char* name) { panel_services().unregister_var_by_name(name); }
