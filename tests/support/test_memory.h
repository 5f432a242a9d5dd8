// Stand-in for the layer's memory seam: LocalAlloc/LocalFree with every
// block accounted for and a scriptable failure.
#pragma once

#include <stddef.h>

struct MemoryAccount {
    int allocations;
    int frees;
    int live;
    int foreign_frees;  // blocks freed that this seam never handed out
    size_t last_size;
    bool last_zeroed;  // the block came back all zero
};

void test_memory_reset();
// The nth allocation from now returns null (1 = the next one), 0 disarms.
void test_memory_fail(int nth);
const MemoryAccount& test_memory();
