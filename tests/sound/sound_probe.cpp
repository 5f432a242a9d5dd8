// A small DLL that carries the sound layer and its sounds the way a gauge
// module does: resources in its own image, DirectSoundCreate imported from
// dsound.dll by ordinal 1. Module-level tests drive it through these exports.
#include <windows.h>

#include "sound.h"

namespace {

SoundRecord click = {"CLICK", nullptr};
SoundRecord missing = {"NO_SUCH_SOUND", nullptr};
SoundRecord* table[] = {&click, &missing, nullptr};
HMODULE self;

SoundRecord* record(int index) {
    return index == 0 ? &click : &missing;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) void probe_open() {
    sound_system_open(table, self);
}
extern "C" __declspec(dllexport) void probe_close() {
    sound_system_close(table);
}
extern "C" __declspec(dllexport) int probe_play(int index, uint32_t flags) {
    return sound_play(record(index), flags);
}
extern "C" __declspec(dllexport) int probe_stop(int index) {
    return sound_stop(record(index));
}
extern "C" __declspec(dllexport) int probe_has_set(int index) {
    return record(index)->buffer_set != nullptr;
}
