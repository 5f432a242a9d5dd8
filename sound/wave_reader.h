// Finds a WAVE file stored as a type-10 (RT_RCDATA) resource and locates its
// format and sample bytes. Every result points into the module's resource
// image: nothing is copied, allocated or released.
#pragma once

#include <stdint.h>
#include <windows.h>
#include <mmsystem.h>

#include "wave_chunks.h"

// Non-zero when a type-10 resource of that name exists in the module, even if
// it holds no usable WAVE file (callers look at the outputs). When it is
// missing the outputs are left untouched. Null output addresses are not wanted.
int wave_resource_load(HMODULE module, const char* name, const WAVEFORMATEX** format,
                       const uint8_t** data, uint32_t* size);
