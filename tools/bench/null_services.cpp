#include "null_services.h"

#include <windows.h>

// The host's list of services, so that this table offers the same slots.
#include "services/service_list.h"

namespace {

HostImage null_image = {.tag = HOST_IMAGE_TAG, .area = {1, 1}};
MouseRect* last_mouse_list = nullptr;

// Every listed service: its slot's parameters, nothing done.
template <typename... A>
void PANEL_CALL returns_at_once(A...) {}

// The two whose effect a gauge reads back or the benchmark needs.
void PANEL_CALL install(ElementHeader* root, uint32_t) {
    reinterpret_cast<StaticImageElement*>(root)->image = &null_image;
}
void PANEL_CALL mouse_install(MouseRect* list, GaugeHeader*, void*) { last_mouse_list = list; }

// Slots no gauge should call stay null: a call there faults at once.
constexpr PanelServices make_table() {
    PanelServices table = {};
#define NULL_SERVICE(name, offset, params) table.name = returns_at_once;
    PANEL_HOST_SERVICES(NULL_SERVICE)
#undef NULL_SERVICE
    table.element_list_install = install;
    table.mouse_list_install = mouse_install;
    return table;
}

constinit PanelServices table = make_table();

}  // namespace

PanelServices* null_services() { return &table; }
MouseRect* null_services_mouse_list() { return last_mouse_list; }
