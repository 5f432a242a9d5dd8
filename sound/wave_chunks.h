// The RIFF/WAVE chunk walk over a resource image held in memory.
// Kept free of windows.h so that it also builds natively for fuzzing.
#pragma once

#include <stdint.h>

struct tWAVEFORMATEX;

// Clears each requested output (format and data null, size 0), then fills
// them from the "fmt " and "data" chunks of the RIFF/WAVE image. A null
// output address means that output is not wanted and is never written.
// The walk never reads outside image[0, image_size): a chunk whose header
// or data would reach past the image ends the walk.
void wave_parse_chunks(const void* image, uint32_t image_size, const tWAVEFORMATEX** format,
                       const uint8_t** data, uint32_t* size);
