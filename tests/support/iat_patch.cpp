/*
 * Walks a loaded module's import directory to the slot of one function, swaps the address in it
 * and returns the old one. Names come from one table and addresses from a parallel one, stepped
 * together so that both always stand at the same import. Passing the returned address back as the
 * replacement undoes the change. The replacement must match the function's signature and calling
 * convention, since the module's calls reach it directly.
 */
#include "iat_patch.h"

#include <string.h>

void* iat_patch(HMODULE module, const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    // The null test comes first, so the header is not read through a null module.
    if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return nullptr;

    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name; ++desc) {
        if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), dll) != 0) continue;
        // The name table stays as linked; the address table now holds what
        // the loader resolved, possibly a forwarder's target.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        if (!desc->OriginalFirstThunk) return nullptr;  // names already overwritten
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal holds a number here, not the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
            DWORD old_protect;
            // The table may be read-only once the module is loaded, so the slot is made writable
            // for the swap and its protection is put back afterwards.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old_protect))
                return nullptr;
            void* old = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old_protect, &old_protect);
            return old;
        }
    }
    return nullptr;
}
