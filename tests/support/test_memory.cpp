/*
 * Implements the sound layer's allocate and free calls over LocalAlloc and LocalFree, recording
 * each request and the blocks still live. A test resets the state, arms a failure if it wants one,
 * runs the layer and reads the counts.
 */
#include "test_memory.h"

#include <windows.h>

#include <set>

#include "sound_memory.h"

namespace {

MemoryAccount account;
int fail_countdown;

std::set<void*>& blocks() {
    static std::set<void*> live;
    return live;
}

}  // namespace

void test_memory_reset() {
    account = {};
    fail_countdown = 0;
    blocks().clear();
}

void test_memory_fail(int nth) {
    fail_countdown = nth;
}

const MemoryAccount& test_memory() {
    return account;
}

void* sound_memory_alloc(size_t bytes) {
    // Counted before the failure check, so a refused request raises allocations but not live.
    account.allocations++;
    account.last_size = bytes;
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
    auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, bytes));
    if (!block) return nullptr;
    account.last_zeroed = true;
    for (size_t i = 0; i < bytes; ++i) account.last_zeroed &= block[i] == 0;
    blocks().insert(block);
    account.live++;
    return block;
}

void sound_memory_free(void* block) {
    account.frees++;
    if (!blocks().erase(block)) {
        account.foreign_frees++;
        return;
    }
    account.live--;
    LocalFree(block);
}
