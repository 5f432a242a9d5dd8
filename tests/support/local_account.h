// Counts LocalAlloc and LocalFree, with every block accounted for and
// scriptable failures. Two ways in: a loaded module's imports of the two
// redirected here (the ignitor module, the benchmark), or the sound layer's
// memory seam linked to it (sound_memory_account.cpp, the layer's unit tests).
#pragma once

#include <windows.h>

struct LocalAccount {
    int allocations;    // blocks handed out
    int frees;          // LocalFree calls
    int live;           // handed out and not yet freed
    int foreign_frees;  // LocalFree of a block never handed out, or freed already
    int refused;        // allocations made to fail
    SIZE_T last_bytes;
    UINT last_flags;
    bool last_zeroed;  // the last block handed out read all zero
};

// Redirects `module`'s LocalAlloc and LocalFree; false when it imports
// either of them differently. Resets the account.
bool local_account_attach(HMODULE module);
void local_account_reset();
// The nth allocation from now (1 = the next) returns null; -1 makes every one
// fail, 0 disarms.
void local_account_fail(int nth);
const LocalAccount& local_account();

// LocalAlloc and LocalFree through the account.
HLOCAL WINAPI local_account_alloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI local_account_free(HLOCAL block);
