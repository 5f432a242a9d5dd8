// Key events a gauge sends, the most recent kept in order for the tests and
// --print-keys, and every one counted for the expectations of a scenario.
#include "services/panel_host.h"

namespace panelhost {

void PanelHost::trigger_key_event(uint32_t event, uint32_t parameter) {
    log_call(Service::trigger_key_event, {event, parameter});
    ++key_events_sent_[event];
    if (key_events_.size() >= options_.key_event_limit) {
        ++key_events_dropped_;
        if (key_events_.empty()) return;  // a limit of 0 keeps none
        key_events_.pop_front();
    }
    key_events_.push_back(KeyEvent{event, parameter});
}

}  // namespace panelhost
