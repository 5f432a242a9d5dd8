// A DLL's export as a typed function pointer, for tests that drive a module
// through what it exports.
#pragma once

#include <windows.h>

// Sets `f` to the export `name` (a name, or MAKEINTRESOURCEA(ordinal)) of
// `dll`, or null when there is none.
template <typename F>
void bind_export(HMODULE dll, F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}
