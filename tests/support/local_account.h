// Counts the LocalAlloc and LocalFree calls of one loaded module (the sound
// layer's buffer sets) by redirecting its imports of the two.
#pragma once

#include <windows.h>

struct LocalAccount {
    int allocations;    // blocks handed out
    int frees;          // LocalFree calls
    int live;           // handed out and not yet freed
    int foreign_frees;  // LocalFree of a block this module never got, or got and freed already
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
