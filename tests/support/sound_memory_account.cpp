// The sound layer's memory seam for its unit tests: what sound_memory.cpp
// does, through the LocalAlloc account.
#include <windows.h>

#include "local_account.h"
#include "sound_memory.h"

void* sound_memory_alloc(size_t bytes) {
    return local_account_alloc(LMEM_ZEROINIT, bytes);
}

void sound_memory_free(void* block) {
    local_account_free(block);
}
