/* Waits until it is ended. Run in a Wine prefix, it keeps the prefix's
   wineserver and system processes up between one test and the next
   (tools/wine-env.sh, wine_keep). */
#include <windows.h>

int main(void) {
    Sleep(INFINITE);
    return 0;
}
