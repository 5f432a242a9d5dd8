/* Waits until it is ended. Run in a Wine prefix, it keeps the prefix's
   wineserver and system processes up between one test and the next
   (tools/wine-env.sh, wine_keep). As the prefix's first process it has
   Wine boot the prefix before it starts; it then starts COM, whose first
   start in a prefix starts Wine's RPC service, and says "up" on its output,
   which wine_keep waits for: a test's first DirectSoundCreate, in a gauge's
   install, then finds both done. */
#include <windows.h>
#include <objbase.h>
#include <stdio.h>

int main(void) {
    HRESULT com = CoInitialize(NULL);
    if (FAILED(com)) {
        fprintf(stderr, "keep_prefix: CoInitialize failed: 0x%08lx\n", (unsigned long)com);
        return 1;
    }
    fputs("up\n", stdout);
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
