// The rocker's mouse callback: the click sound, then the other position.
#include "ignitor.h"

// The sound starts before the state changes. Only bit 30 of the icon's flags
// is ours; the rest may carry the host's bits.
int32_t PANEL_CALL switch_click(uint32_t, uint32_t) {
    sound_play(&click_sound, 0);
    if (switch_on != 0) {
        switch_on = 0;
        ignitor_switch_icon.header.image_flags |= IMAGE_HIDDEN;
    } else {
        switch_on = 1;
        ignitor_switch_icon.header.image_flags &= ~IMAGE_HIDDEN;
    }
    return 0;
}
