#include "wave_reader.h"

int wave_resource_load(HMODULE module, const char* name, const WAVEFORMATEX** format,
                       const uint8_t** data, uint32_t* size) {
    HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(10));
    if (!info) return 0;

    const void* image = nullptr;
    if (HGLOBAL loaded = LoadResource(module, info)) image = LockResource(loaded);
    // The walk clears the requested outputs itself; an image that cannot be
    // reached reads as an empty one.
    const uint32_t image_size = image ? SizeofResource(module, info) : 0;
    wave_parse_chunks(image, image_size, format, data, size);
    return 1;
}
