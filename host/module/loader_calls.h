// The module's own code that the loader runs, its TLS callbacks and DllMain,
// called as every other call into a gauge is: through the thunk, timed by
// the watchdog and its stack checked, named e.g. `module "X.gau": DllMain
// (process attach)` or `module "X.gau": TLS callback 0 (thread detach)`.
// As the loader maps the module (its notification comes before it runs any
// of the module), the loader's entry for it is pointed at a host routine
// that calls DllMain through the thunk, and its TLS directory at a list of
// host routines that call each callback so; both stay so until the module is
// unloaded, for the attach and detach of every thread and the process.
#pragma once

#include <stddef.h>

#include <string>

namespace panelhost {

// The TLS callbacks a module may have; the directory check refuses more.
inline constexpr size_t MAX_TLS_CALLBACKS = 16;

// LoadLibrary of `file` (a full Windows path), the module's calls watched.
// Empty and `handle` (an HMODULE) set, or why not in one line: LoadLibrary's
// own error, or a call that left the stack moved (the module freed again).
std::string load_library_watched(const std::string& file, void*& handle);

// FreeLibrary of what load_library_watched() loaded, its detach calls watched
// likewise: empty, or the call that left the stack moved.
std::string free_library_watched(void* handle);

}  // namespace panelhost
