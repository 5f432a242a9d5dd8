/*
 * Passes LocalAlloc and LocalFree through while keeping a tally and the set of blocks still out,
 * which tells a first free from a stray or repeated one. Attaching clears the state, then points a
 * module's imports here. The state is plain globals without a lock, so calls must not overlap
 * between threads.
 */
#include "local_account.h"

#include <set>

#include "iat_patch.h"

namespace {

LocalAccount account;
std::set<HLOCAL> blocks;
int fail_countdown;
bool fail_always;

}  // namespace

HLOCAL WINAPI local_account_alloc(UINT flags, SIZE_T bytes) {
    account.last_bytes = bytes;
    account.last_flags = flags;
    // Armed with 2, the countdown lets one request through and refuses the second, then rests at
    // 0.
    if (fail_always || (fail_countdown > 0 && --fail_countdown == 0)) {
        account.refused++;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HLOCAL block = LocalAlloc(flags, bytes);
    if (!block) return nullptr;
    account.allocations++;
    account.live++;
    blocks.insert(block);
    // Only fixed blocks are pointers; the layer asks for nothing else.
    account.last_zeroed = !(flags & LMEM_MOVEABLE);
    if (account.last_zeroed) {
        const BYTE* p = static_cast<const BYTE*>(block);
        for (SIZE_T i = 0; i < bytes; ++i) account.last_zeroed &= p[i] == 0;
    }
    return block;
}

HLOCAL WINAPI local_account_free(HLOCAL block) {
    account.frees++;
    // Null, foreign and already freed blocks are not in the set, so erase returns 0 for them.
    if (blocks.erase(block)) {
        account.live--;
    } else {
        account.foreign_frees++;
        return block;  // not ours to free: report failure, touch nothing
    }
    return LocalFree(block);
}

bool local_account_attach(HMODULE module) {
    local_account_reset();
    return iat_patch(module, "kernel32.dll", "LocalAlloc", reinterpret_cast<void*>(&local_account_alloc)) &&
           iat_patch(module, "kernel32.dll", "LocalFree", reinterpret_cast<void*>(&local_account_free));
}

void local_account_reset() {
    account = {};
    blocks.clear();
    fail_countdown = 0;
    fail_always = false;
}

void local_account_fail(int nth) {
    fail_countdown = nth > 0 ? nth : 0;
    fail_always = nth < 0;
}

const LocalAccount& local_account() { return account; }
