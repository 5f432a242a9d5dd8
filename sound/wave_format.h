// Whether DirectSound can be handed a sample format from a WAVE resource
// without reading past its "fmt " chunk or choking on its values.
// Kept free of windows.h so that it also builds natively for fuzzing.
#pragma once

#include <stdint.h>

struct tWAVEFORMATEX;

// 1 when format, as wave_parse_chunks found it (the data of a "fmt " chunk
// whose 8-byte header comes just before it, all inside the resource), is PCM
// that DirectSound reads within the chunk and plays safely: 8 or 16 bits, 1
// or 2 channels, block align and bytes per second that agree with them, and a
// rate of 100 to 200,000 per second. 0 for anything else, and for null.
// Reads nothing outside that chunk's header and data.
int wave_format_usable(const tWAVEFORMATEX* format);
