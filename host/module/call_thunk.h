// The one way the host calls gauge code: through a thunk that measures the
// stack pointer across the call, as a debugging host checks it, timed by the
// watchdog while there is one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>

#include "base/watchdog.h"

namespace panelhost {

// What the thunk saw when the callee returned.
struct ThunkResult {
    double value;       // ST(0), popped: a value callback's 8-byte float (only when asked for)
    uint32_t word;      // EAX: a mouse callback's 32-bit result
    int32_t esp_moved;  // ESP after the return minus where a stdcall callee leaves it, in bytes
};
static_assert(offsetof(ThunkResult, value) == 0);
static_assert(offsetof(ThunkResult, word) == 8);
static_assert(offsetof(ThunkResult, esp_moved) == 12);

// Pushes args[count - 1] down to args[0], calls `code`, and records the
// result. Whatever the callee did to ESP, the thunk returns with the host's
// own stack pointer. `returns_float` must be set exactly for callees that
// leave a value in ST(0), so the FPU stack is popped once.
extern "C" void panelhost_call_thunk(const void* code, const uint32_t* args, uint32_t count, uint32_t returns_float,
                                     ThunkResult* result);

// A call into gauge code with its 32-bit stdcall arguments in call order;
// `site` names it should it not return.
inline ThunkResult call_gauge(const void* code, std::initializer_list<uint32_t> args, const CallSite& site,
                              bool returns_float = false) {
    ThunkResult result{};
    WatchedCall watched(site);
    panelhost_call_thunk(code, args.begin(), uint32_t(args.size()), returns_float, &result);
    return result;
}

// The same for a call the loader makes (DllMain, a TLS callback), which is
// not made once the host has judged a call stuck: false then.
inline bool call_gauge_for_the_loader(const void* code, std::initializer_list<uint32_t> args, const CallSite& site,
                                      ThunkResult& result) {
    result = {};
    WatchedCall watched(site, WatchedCall::AfterTheEnd::Skip);
    if (watched.skipped()) return false;
    panelhost_call_thunk(code, args.begin(), uint32_t(args.size()), false, &result);
    return true;
}

// Empty when the callee left ESP where stdcall leaves it; otherwise what it
// did, to follow the callee's name: "left ESP 4 bytes low: ...".
std::string stack_fault(const ThunkResult& result, size_t argument_count);

}  // namespace panelhost
