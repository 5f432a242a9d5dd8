#include <windows.h>

// The image's entry point: the modules link no run-time start-up, so the
// loader calls this directly. Loading never fails on the module's side.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
