// The layer's only source of memory: one zero-filled block per buffer set.
#pragma once

#include <stddef.h>

// A zero-filled block (LocalAlloc with LMEM_ZEROINIT), or null.
void* sound_memory_alloc(size_t bytes);
// Frees a block from sound_memory_alloc (LocalFree).
void sound_memory_free(void* block);
