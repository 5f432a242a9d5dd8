// The host's own DirectSound, for a machine with no sound device: a device
// whose secondary buffers hold their bytes and play on the capture's clock,
// heard nowhere but in the capture's mix. The recorder hands it to the gauges
// (behind the same wrappers as the system's) when the system's
// DirectSoundCreate finds no device and the run listens to them (--sound,
// expect-sound), so that what they play reaches the host on any machine.
//
// It keeps DirectSound's rules as far as the gauges meet them: descriptions
// of 20 or 36 bytes, a format and 4 bytes to 64 MiB for a secondary buffer,
// a 3-D buffer mono; Lock hands out the bytes asked for, wrapping at the end
// of the buffer, one lock at a time; Unlock must give back the regions Lock
// handed out; volume, pan and frequency within their ranges and with the
// buffer's controls; a buffer plays from where it stands until its end (its
// position then back at the start) or, looping, until stopped.
#pragma once

#include <windows.h>
#include <dsound.h>

#include "audio/sound_capture.h"

namespace panelhost {

// A new device, one reference held: DS_OK, or DSERR_OUTOFMEMORY.
HRESULT create_own_sound_device(const SoundCapture& clock, IDirectSound** out);

}  // namespace panelhost
