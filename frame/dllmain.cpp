#include <windows.h>

// Loading never fails on the module's side.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
