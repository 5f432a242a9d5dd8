// Key events a gauge sends, kept in order for the tests and --print-keys.
#include "panel_host.h"

namespace panelhost {

void PanelHost::trigger_key_event(uint32_t event, uint32_t parameter) {
    log_call(Service::trigger_key_event, {event, parameter});
    key_events_.push_back(KeyEvent{event, parameter});
}

}  // namespace panelhost
