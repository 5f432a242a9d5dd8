/* Waits until it is ended. Run in a Wine prefix, it keeps the prefix's
   wineserver and system processes up between one test and the next
   (tools/wine-env.sh, wine_keep). It starts COM first: the prefix's first
   CoInitialize waits seconds for Wine's RPC service to come up (3 to 10 s
   seen), which a test's first DirectSoundCreate would otherwise wait, in
   a gauge's install, past the host's watchdog. */
#include <windows.h>
#include <objbase.h>

int main(void) {
    CoInitialize(NULL);
    Sleep(INFINITE);
    return 0;
}
