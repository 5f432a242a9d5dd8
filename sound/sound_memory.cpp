/*
 * Takes zero-filled blocks from the Windows local heap and returns them.
 */
#include "sound_memory.h"

#include <windows.h>

void* sound_memory_alloc(size_t bytes) {
    return LocalAlloc(LMEM_ZEROINIT, bytes);
}

void sound_memory_free(void* block) {
    LocalFree(block);
}
