/* Stand-in DLL that carries nothing but the ignitor's resource script, so the
   resource checks run whether or not the gauge code is in the tree. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
