// A mix written as a WAVE file: PCM, the mix's rate and channels, 16 bits,
// made a block at a time into the file, which replaces its target only once
// whole (base/output_file.h).
#pragma once

#include <string>

#include "audio/sound_mix.h"

namespace panelhost {

// Empty, or the one line that says why `path` was not written.
std::string write_wave_file(const std::string& path, SoundMix& mix);

}  // namespace panelhost
