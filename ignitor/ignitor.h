// The ignitor gauge's records, state and callbacks, shared by its source files.
#pragma once

#include "gauge_module.h"
#include "sound.h"

extern "C" {
extern GaugeHeader ignitor_gauge;
extern IconElement ignitor_switch_icon;
extern MouseRect ignitor_mouse_rects[4];
extern SoundRecord click_sound;
extern SoundRecord* ignitor_sounds[2];

// Switch state; 1 exactly while the IGN picture shows.
extern int32_t switch_on;
extern int32_t pump1_ok_value;
extern ModuleVar ign1_light_var;

// The callbacks with work of their own; query, generate and draw are the
// frame's.
void PANEL_CALL gauge_install(uint32_t resource_handle);
void PANEL_CALL gauge_initialize();
void PANEL_CALL gauge_update();
void PANEL_CALL gauge_kill();
int32_t PANEL_CALL switch_click(uint32_t, uint32_t);
}

using ignitor_frame = FrameCallbacks<ignitor_gauge, ignitor_mouse_rects>;

// The key event the interlock sends while it holds; the value binds, its
// meaning is the host's.
inline constexpr uint32_t IGNITOR_KEY_EVENT = 0x101BF;
