#include "module/loader_calls.h"

#include <windows.h>
#include <winternl.h>

#include <stdio.h>
#include <string.h>

#include <array>
#include <utility>

#include "base/wine_path.h"
#include "base/words.h"
#include "module/call_thunk.h"

namespace panelhost {

namespace {

// The loader's notification of a module it has mapped, before it runs any of
// it, and the two ntdll calls around it, as ntdll exports them.
struct LoadedNotice {
    ULONG flags;
    const UNICODE_STRING* full_name;
    const UNICODE_STRING* base_name;
    void* base;
    ULONG size;
};
constexpr ULONG NOTICE_LOADED = 1;
using Notified = VOID(CALLBACK*)(ULONG reason, const LoadedNotice* notice, void* context);
using RegisterNotices = LONG(NTAPI*)(ULONG flags, Notified notified, void* context, void** cookie);
using FindEntry = LONG(NTAPI*)(void* base, void** entry);

// An ntdll routine by its name, or null; as data, to be cast to its type.
void* ntdll_routine(const char* name) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, name)) : nullptr;
}

// The head of the loader's entry for a module (LDR_DATA_TABLE_ENTRY,
// 32-bit): its DllMain is called through `entry_point`.
struct LoaderEntry {
    void* links[6];
    void* dll_base;
    void* entry_point;
};
static_assert(offsetof(LoaderEntry, dll_base) == 0x18);
static_assert(offsetof(LoaderEntry, entry_point) == 0x1C);

// IMAGE_TLS_DIRECTORY32's callback list, an address.
constexpr size_t TLS_CALLBACK_LIST = 12;

constexpr size_t MAX_WATCHED = 256;

// A module whose calls are watched. Plain data: the loader may call the
// routines below until the process has ended, after static destructors.
struct Watched {
    uintptr_t base;  // 0: a free slot
    unsigned loads;  // load_library_watched()'s, not yet freed
    const void* dll_main;
    const void* callbacks[MAX_TLS_CALLBACKS];
    const void* routines[MAX_TLS_CALLBACKS + 1];  // what the loader calls for them, zero-ended
    char name[MAX_PATH];
    char fault[512];  // a call that left the stack moved, for the load or the free to say
};

Watched watched[MAX_WATCHED];
SRWLOCK lock = SRWLOCK_INIT;

// The load under way, for the notification.
struct Pending {
    const wchar_t* path;  // in full
    const char* name;
    uintptr_t base;  // set once the notification came
    std::string why;
};
Pending* pending = nullptr;

class Hold {
public:
    explicit Hold(bool exclusive = true) : exclusive_(exclusive) {
        exclusive ? AcquireSRWLockExclusive(&lock) : AcquireSRWLockShared(&lock);
    }
    ~Hold() { exclusive_ ? ReleaseSRWLockExclusive(&lock) : ReleaseSRWLockShared(&lock); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    bool exclusive_;
};

Watched* slot_of(uintptr_t base) {
    for (Watched& w : watched)
        if (w.base == base) return &w;
    return nullptr;
}

bool copy_of(const void* module, Watched& out) {
    const Hold hold(false);
    const Watched* w = slot_of(reinterpret_cast<uintptr_t>(module));
    if (!w) return false;
    out = *w;
    return true;
}

const char* reason_text(DWORD reason) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: return "process attach";
    case DLL_PROCESS_DETACH: return "process detach";
    case DLL_THREAD_ATTACH: return "thread attach";
    case DLL_THREAD_DETACH: return "thread detach";
    default: return "an unknown reason";
    }
}

struct LoaderCall {
    const char* module;
    int callback;  // -1: DllMain
    const char* reason;
};

std::string call_name(const void* a, const void*, const void*) {
    const auto* c = static_cast<const LoaderCall*>(a);
    return std::string("module \"") + c->module + "\": " +
           (c->callback < 0 ? std::string("DllMain") : "TLS callback " + std::to_string(c->callback)) + " (" +
           c->reason + ")";
}

// One of the module's routines, as the loader would have called it. Once
// the host has judged a call stuck, none is made (the loader holds its lock,
// which the host's end needs): TRUE, as if it had been.
uint32_t call_watched(const Watched& w, const void* code, int callback, const void* module, DWORD reason,
                      void* reserved) {
    const LoaderCall call{w.name, callback, reason_text(reason)};
    const CallSite site{call_name, &call};
    ThunkResult r;
    if (!call_gauge_for_the_loader(code, {word(module), reason, word(reserved)}, site, r)) return TRUE;
    if (std::string fault = stack_fault(r, 3); !fault.empty()) {
        const std::string line = call_name(&call, nullptr, nullptr) + " " + fault;
        const Hold hold;
        if (Watched* slot = slot_of(w.base); slot && !slot->fault[0])
            snprintf(slot->fault, sizeof slot->fault, "%s", line.c_str());
    }
    return r.word;
}

BOOL WINAPI watched_dll_main(HINSTANCE module, DWORD reason, void* reserved) {
    Watched w;
    if (!copy_of(module, w) || !w.dll_main) return TRUE;
    return BOOL(call_watched(w, w.dll_main, -1, module, reason, reserved));
}

template <size_t I>
void NTAPI watched_tls_callback(void* module, DWORD reason, void* reserved) {
    Watched w;
    if (copy_of(module, w) && w.callbacks[I]) call_watched(w, w.callbacks[I], int(I), module, reason, reserved);
}

template <size_t... I>
constexpr std::array<PIMAGE_TLS_CALLBACK, sizeof...(I)> tls_routines(std::index_sequence<I...>) {
    return {&watched_tls_callback<I>...};
}
constexpr auto TLS_ROUTINES = tls_routines(std::make_index_sequence<MAX_TLS_CALLBACKS>());

// The loader's entry and the TLS directory of the module just mapped at
// `base` pointed at the routines above: empty, or why they could not be.
std::string watch(uintptr_t base, const char* name) {
    Watched* w = slot_of(base);  // a module once mapped here, and still counted
    if (!w) w = slot_of(0);
    if (!w) return std::to_string(MAX_WATCHED) + " modules are loaded already, as many as the host watches";
    *w = {};
    w->base = base;
    snprintf(w->name, sizeof w->name, "%s", name);

    static const auto find_entry =
        reinterpret_cast<FindEntry>(ntdll_routine("LdrFindEntryForAddress"));
    LoaderEntry* entry = nullptr;
    if (!find_entry || find_entry(reinterpret_cast<void*>(base), reinterpret_cast<void**>(&entry)) < 0 || !entry ||
        entry->dll_base != reinterpret_cast<void*>(base))
        return "the loader's entry for it cannot be found, so its DllMain cannot be watched";
    w->dll_main = entry->entry_point;
    if (w->dll_main) entry->entry_point = reinterpret_cast<void*>(&watched_dll_main);

    // The mapped headers, which the directory check read in the file's copy.
    const auto* image = reinterpret_cast<const uint8_t*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_TLS) return {};
    const uint32_t tls = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS].VirtualAddress;
    if (!tls) return {};
    auto* field = reinterpret_cast<uint32_t*>(base + tls + TLS_CALLBACK_LIST);
    if (!*field) return {};
    const auto* list = reinterpret_cast<const uint32_t*>(uintptr_t(*field));
    size_t count = 0;
    for (; count < MAX_TLS_CALLBACKS && list[count]; ++count) {
        w->callbacks[count] = reinterpret_cast<const void*>(uintptr_t(list[count]));
        w->routines[count] = reinterpret_cast<const void*>(TLS_ROUTINES[count]);
    }
    DWORD was = 0;
    if (!VirtualProtect(field, sizeof *field, PAGE_EXECUTE_READWRITE, &was))
        return "its TLS directory cannot be written (error " + std::to_string(GetLastError()) +
               "), so its TLS callbacks cannot be watched";
    *field = word(w->routines);
    DWORD again = 0;
    VirtualProtect(field, sizeof *field, was, &again);
    return {};
}

VOID CALLBACK on_loaded(ULONG reason, const LoadedNotice* notice, void*) {
    if (reason != NOTICE_LOADED || !notice || !notice->full_name) return;
    const Hold hold;
    Pending* p = pending;
    if (!p || p->base) return;
    const UNICODE_STRING& name = *notice->full_name;
    if (CompareStringOrdinal(name.Buffer, int(name.Length / sizeof(wchar_t)), p->path, -1, TRUE) != CSTR_EQUAL)
        return;
    p->base = reinterpret_cast<uintptr_t>(notice->base);
    p->why = watch(p->base, p->name);
}

bool notices_registered() {
    static const bool registered = [] {
        const auto register_notices = reinterpret_cast<RegisterNotices>(ntdll_routine("LdrRegisterDllNotification"));
        void* cookie = nullptr;
        return register_notices && register_notices(0, on_loaded, nullptr, &cookie) >= 0;
    }();
    return registered;
}

// The system's text for `code`. Its inserts (%1, the file a loader error
// is about, and any other %N) are left in place by FormatMessage; the file's
// name goes in for %1, and any other insert is dropped.
std::string last_error_text(DWORD code, const std::string& file) {
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    const std::string name = base_name(file);
    std::string s;
    for (const char* p = text; *p; ++p) {
        if (p[0] != '%' || p[1] < '1' || p[1] > '9') {
            s += *p;
            continue;
        }
        const bool first = p[1] == '1' && (p[2] < '0' || p[2] > '9');
        while (p[1] >= '0' && p[1] <= '9') ++p;
        if (p[1] == '!')  // a printf format for the insert: %1!d!
            for (p += 2; *p && *p != '!'; ++p) {
            }
        if (!*p) break;
        if (first) s += name;
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return "error " + std::to_string(code) + (s.empty() ? "" : ": " + s);
}

// The fault a watched call left for the module at `base`, taken.
std::string take_fault(uintptr_t base) {
    const Hold hold;
    Watched* w = slot_of(base);
    if (!w || !w->fault[0]) return {};
    std::string fault = w->fault;
    w->fault[0] = 0;
    return fault;
}

}  // namespace

std::string load_library_watched(const std::string& file, void*& handle) {
    handle = nullptr;
    std::wstring path;
    if (const int n = MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0); n > 0) {
        std::wstring wide(size_t(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide.data(), n);
        if (const DWORD full = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr); full) {
            path.resize(full);
            path.resize(GetFullPathNameW(wide.c_str(), full, path.data(), nullptr));
        }
    }
    const std::string name = base_name(file);
    Pending load{path.c_str(), name.c_str(), 0, {}};
    const bool watching = notices_registered() && !path.empty();
    if (watching) {
        const Hold hold;
        pending = &load;
    }
    HMODULE module = LoadLibraryA(file.c_str());
    const DWORD code = GetLastError();
    if (watching) {
        const Hold hold;
        pending = nullptr;
    }
    if (!module) {
        // Mapped, then refused (its DllMain said no): nothing of it stays.
        if (load.base) {
            const Hold hold;
            if (Watched* w = slot_of(load.base); w && !w->loads) *w = {};
        }
        return "LoadLibrary failed (" + last_error_text(code, file) + ")";
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(module);
    {
        const Hold hold;
        if (Watched* w = slot_of(base)) ++w->loads;
    }
    std::string why = load.why;
    if (why.empty()) why = take_fault(base);
    if (!why.empty()) {
        free_library_watched(module);
        return why;
    }
    handle = module;
    return {};
}

std::string free_library_watched(void* handle) {
    const bool freed = FreeLibrary(static_cast<HMODULE>(handle));
    const DWORD code = GetLastError();
    const uintptr_t base = reinterpret_cast<uintptr_t>(handle);
    std::string fault = take_fault(base);
    // Kept while the module stays mapped (it loaded itself once more): the
    // loader still calls it as threads come and go. Asked before the lock is
    // taken, since the loader's calls take it under the loader's own.
    HMODULE still = nullptr;
    const bool mapped = GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(handle), &still);
    {
        const Hold hold;
        if (Watched* w = slot_of(base); w && w->loads && !--w->loads && !mapped) *w = {};
    }
    if (!freed && fault.empty()) fault = "FreeLibrary failed (error " + std::to_string(code) + ")";
    return fault;
}

}  // namespace panelhost
