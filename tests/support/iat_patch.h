// Redirecting one import of a loaded module, so a test can watch what the
// module asks of Windows without touching anything else in the process.
#pragma once

#include <windows.h>

// Puts `replacement` into `module`'s import address table slot for the
// function `function` imported by name from `dll` (case-insensitive) and
// returns the address that was there, or null when the module does not
// import it that way.
void* iat_patch(HMODULE module, const char* dll, const char* function, void* replacement);
