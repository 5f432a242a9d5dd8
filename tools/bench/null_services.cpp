#include "null_services.h"

#include <windows.h>

namespace {

NullImage null_image = {0x474D4948, 1, 1};

void PANEL_CALL one_arg(ElementHeader*) {}
void PANEL_CALL install(ElementHeader* root, uint32_t) {
    reinterpret_cast<StaticImageElement*>(root)->image = &null_image;
}
void PANEL_CALL two_args(ElementHeader*, uint32_t) {}
MouseRect* last_mouse_list = nullptr;

void PANEL_CALL mouse_install(MouseRect* list, GaugeHeader*, void*) { last_mouse_list = list; }
void PANEL_CALL mouse_two(MouseRect*, GaugeHeader*) {}
void PANEL_CALL key_event(uint32_t, uint32_t) {}
void PANEL_CALL register_var(void*, uint32_t, const char*) {}
void PANEL_CALL bind_var(ModuleVar*, const char*) {}
void PANEL_CALL unregister_var(const char*) {}

// Slots no gauge should call stay null: a call there faults at once.
PanelServices table = {
    .unused_0x00 = {},
    .element_list_query = one_arg,
    .element_list_install = install,
    .element_list_initialize = one_arg,
    .element_list_update = one_arg,
    .element_list_generate = two_args,
    .element_list_plot = one_arg,
    .unused_0x78 = nullptr,
    .element_list_kill = one_arg,
    .mouse_list_install = mouse_install,
    .mouse_list_register = mouse_two,
    .mouse_list_unregister = mouse_two,
    .unused_0x8c = nullptr,
    .trigger_key_event = key_event,
    .register_var_by_name = register_var,
    .unused_0x98 = nullptr,
    .initialize_var_by_name = bind_var,
    .unused_0xa0 = nullptr,
    .unregister_var_by_name = unregister_var,
};

}  // namespace

PanelServices* null_services() { return &table; }
MouseRect* null_services_mouse_list() { return last_mouse_list; }
