#include "module/import_slots.h"

#include <windows.h>

#include "base/words.h"

namespace panelhost {

namespace {

// IMAGE_IMPORT_DESCRIPTOR: the DLL name at 12, the address table at 16.
constexpr size_t DESCRIPTOR_SIZE = 20, DLL_NAME = 12, ADDRESSES = 16;
constexpr size_t MAX_NAME = 4096;

}  // namespace

std::vector<void**> import_slots_holding(const ModuleImage& image, const char* dll, const void* function) {
    std::vector<void**> slots;
    const ModuleImage::Directory& d = image.directory(ModuleImage::IMPORTS);
    if (!d.rva || !function) return slots;
    // The tables were checked before loading and again after; each step is
    // checked once more all the same, since a slot is about to be written.
    for (uint32_t i = 0;; ++i) {
        const uint8_t* descriptor = image.at(d.rva + i * DESCRIPTOR_SIZE);
        if (!image.check(descriptor, DESCRIPTOR_SIZE, ModuleImage::READ).empty()) break;
        const uint32_t name = u32(descriptor + DLL_NAME), addresses = u32(descriptor + ADDRESSES);
        if (!name || !addresses) break;
        size_t length = 0;
        const char* named = reinterpret_cast<const char*>(image.at(name));
        if (!image.check_string(named, MAX_NAME, length).empty() || !same_ignoring_case(std::string_view(named, length), dll)) continue;
        for (auto* slot = reinterpret_cast<void**>(const_cast<uint8_t*>(image.at(addresses)));; ++slot) {
            if (!image.check(slot, sizeof *slot, ModuleImage::READ).empty() || !*slot) break;
            if (*slot == function) slots.push_back(slot);
        }
    }
    return slots;
}

std::string replace_import(void** slot, void* replacement) {
    DWORD was = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was))
        return "cannot make the import slot at " + hex(word(slot)) + " writable (error " +
               std::to_string(GetLastError()) + ")";
    *slot = replacement;
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof *slot, was, &ignored);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof *slot);
    return {};
}

}  // namespace panelhost
