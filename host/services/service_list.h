// The services a panel host offers, one line each: name, slot offset in the
// table, parameters. The host's service table with its stdcall entries, its
// service methods, the names and offsets in its call log and trace, and the
// stubs in every slot not listed are all made from this list; so is the
// benchmark's table of services that return at once.
#pragma once

#include <stddef.h>

#include "panel_records.h"

#define PANEL_HOST_SERVICES(X)                                                              \
    X(element_list_query, 0x60, (ElementHeader * root))                                     \
    X(element_list_install, 0x64, (ElementHeader * root, uint32_t resource_handle))         \
    X(element_list_initialize, 0x68, (ElementHeader * root))                                \
    X(element_list_update, 0x6C, (ElementHeader * root))                                    \
    X(element_list_generate, 0x70, (ElementHeader * root, uint32_t value))                  \
    X(element_list_plot, 0x74, (ElementHeader * root))                                      \
    X(element_list_kill, 0x7C, (ElementHeader * root))                                      \
    X(mouse_list_install, 0x80, (MouseRect * list, GaugeHeader * header, void* image_area)) \
    X(mouse_list_register, 0x84, (MouseRect * list, GaugeHeader * header))                  \
    X(mouse_list_unregister, 0x88, (MouseRect * list, GaugeHeader * header))                \
    X(trigger_key_event, 0x90, (uint32_t event, uint32_t parameter))                        \
    X(register_var_by_name, 0x94, (void* var, uint32_t type_code, const char* name))        \
    X(initialize_var_by_name, 0x9C, (ModuleVar * var, const char* name))                    \
    X(unregister_var_by_name, 0xA4, (const char* name))

// The modules' record of the table is the other statement of these slots.
#define PANEL_HOST_SLOT_CHECK(name, offset, params) \
    static_assert(offsetof(PanelServices, name) == offset, #name " is at another offset in PanelServices");
PANEL_HOST_SERVICES(PANEL_HOST_SLOT_CHECK)
#undef PANEL_HOST_SLOT_CHECK

namespace panelhost {

// A listed service, as the call log names it.
enum class Service {
#define PANEL_HOST_SERVICE_ID(name, offset, params) name,
    PANEL_HOST_SERVICES(PANEL_HOST_SERVICE_ID)
#undef PANEL_HOST_SERVICE_ID
};

struct ServiceSlot {
    const char* name;
    uint32_t offset;
};

inline constexpr ServiceSlot SERVICE_SLOTS[] = {
#define PANEL_HOST_SERVICE_SLOT(name, offset, params) {#name, offset},
    PANEL_HOST_SERVICES(PANEL_HOST_SERVICE_SLOT)
#undef PANEL_HOST_SERVICE_SLOT
};

constexpr const ServiceSlot& slot_of(Service service) { return SERVICE_SLOTS[size_t(service)]; }

}  // namespace panelhost
