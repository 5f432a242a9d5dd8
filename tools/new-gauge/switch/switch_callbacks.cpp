// @NAME@'s own callbacks: the named variable offered and withdrawn, the click
// that toggles it and the pictures that show it.
#include "switch_gauge.h"

// The named variable's word. Other gauges write it through the host between
// this gauge's callbacks.
constinit int32_t switch_on = 0;

using frame = FrameCallbacks<@NAME@_gauge, @NAME@_mouse_rects>;

void PANEL_CALL switch_install(uint32_t resource_handle) {
    frame::gauge_install(resource_handle);
    register_int32_by_name(&switch_on, SWITCH_VAR);
}

void PANEL_CALL switch_kill() {
    frame::gauge_kill();
    unregister_var_by_name(SWITCH_VAR);
}

double PANEL_CALL switch_shown(ModuleVar*) { return switch_on != 0 ? 1.0 : 0.0; }

int32_t PANEL_CALL switch_click(uint32_t, uint32_t) {
    switch_on = switch_on != 0 ? 0 : 1;
    return 0;
}
