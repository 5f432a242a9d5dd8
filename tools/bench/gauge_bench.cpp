// Measures what the two gauge modules cost a panel, each figure as a ratio to
// a baseline measured in the same run:
//   - gauge_update, gauge_draw and each value callback, against one empty
//     stdcall call through the service table;
//   - platform calls per click, against the least a click can make (GetStatus
//     and Play);
//   - loading and installing each module, against loading a minimal DLL;
//   - each module's file size, against its resource payload.
// Run beside the scripted dsound.dll (it counts the DirectSound calls).
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "fake_dsound_api.h"
#include "iat_patch.h"
#include "local_account.h"
#include "null_services.h"
#include "panel_records.h"

namespace {

struct Gauge {
    HMODULE dll = nullptr;
    ImportTable* import_table = nullptr;
    Linkage* linkage = nullptr;
    GaugeHeader* header = nullptr;
};

bool load(const char* path, Gauge& g) {
    g.dll = LoadLibraryA(path);
    if (!g.dll) return false;
    g.import_table = reinterpret_cast<ImportTable*>(GetProcAddress(g.dll, "ImportTable"));
    g.linkage = reinterpret_cast<Linkage*>(GetProcAddress(g.dll, "Linkage"));
    if (!g.import_table || !g.linkage) return false;
    g.import_table->services = null_services();
    g.header = g.linkage->gauges[0];
    g.linkage->module_init();
    return true;
}

void unload(Gauge& g) {
    g.linkage->module_deinit();
    FreeLibrary(g.dll);
    g = {};
}

double now_ns() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1e9 / double(frequency.QuadPart);
}

// Best of several runs of `n` calls, in nanoseconds per call: the least
// disturbed run on a shared machine.
template <typename F>
double per_call_ns(int n, F&& f) {
    double best = 1e300;
    for (int run = 0; run < 7; ++run) {
        double start = now_ns();
        for (int i = 0; i < n; ++i) f(i);
        double each = (now_ns() - start) / n;
        if (each < best) best = each;
    }
    return best;
}

// --- platform calls made by the module, counted through its import table ---

long resource_calls;

using FindResourceA_fn = HRSRC(WINAPI*)(HMODULE, LPCSTR, LPCSTR);
using LoadResource_fn = HGLOBAL(WINAPI*)(HMODULE, HRSRC);
using LockResource_fn = LPVOID(WINAPI*)(HGLOBAL);
using SizeofResource_fn = DWORD(WINAPI*)(HMODULE, HRSRC);
FindResourceA_fn real_find;
LoadResource_fn real_load;
LockResource_fn real_lock;
SizeofResource_fn real_size;

HRSRC WINAPI counted_find(HMODULE m, LPCSTR name, LPCSTR type) { return ++resource_calls, real_find(m, name, type); }
HGLOBAL WINAPI counted_load(HMODULE m, HRSRC r) { return ++resource_calls, real_load(m, r); }
LPVOID WINAPI counted_lock(HGLOBAL h) { return ++resource_calls, real_lock(h); }
DWORD WINAPI counted_size(HMODULE m, HRSRC r) { return ++resource_calls, real_size(m, r); }

template <typename F>
void patch(HMODULE m, const char* name, F replacement, F& real) {
    real = reinterpret_cast<F>(iat_patch(m, "kernel32.dll", name, reinterpret_cast<void*>(replacement)));
    if (!real) real = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

uint32_t dsound_calls(const FakeDsoundApi& ds) {
    FakeDsoundStats s = ds.stats();
    uint32_t total = 0;
    for (uint32_t c : s.calls) total += c;
    return total;
}

// --- resource payload: the data entries of the module's resource tree ---

uint32_t resource_payload(HMODULE m) {
    auto* base = reinterpret_cast<BYTE*>(m);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    if (!dir.VirtualAddress) return 0;
    BYTE* root = base + dir.VirtualAddress;
    uint32_t total = 0;
    // Type, name, language: three levels, then the data entries.
    auto walk = [&](auto&& self, BYTE* table, int level) -> void {
        auto* d = reinterpret_cast<IMAGE_RESOURCE_DIRECTORY*>(table);
        auto* e = reinterpret_cast<IMAGE_RESOURCE_DIRECTORY_ENTRY*>(d + 1);
        for (int i = 0; i < d->NumberOfNamedEntries + d->NumberOfIdEntries; ++i) {
            BYTE* target = root + e[i].OffsetToDirectory;
            if (e[i].DataIsDirectory && level < 3) self(self, target, level + 1);
            else if (!e[i].DataIsDirectory) total += reinterpret_cast<IMAGE_RESOURCE_DATA_ENTRY*>(target)->Size;
        }
    };
    walk(walk, root, 1);
    return total;
}

uint32_t file_size(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &a) ? a.nFileSizeLow : 0;
}

const char* base_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

const double values[] = {-1.0, 0.0, 325.5, 650.0, 1e9, 51200.0, -0.0, 83200.5};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: gauge_bench KVR_Q11.Asi.gau wzt_sparkbox.gau minimal.dll\n");
        return 2;
    }
    const char *asi_path = argv[1], *ign_path = argv[2], *minimal_path = argv[3];
    const FakeDsoundApi& ds = fake_dsound_api();
    if (!ds.complete()) {
        fprintf(stderr, "gauge_bench: run beside the scripted dsound.dll (WINEDLLOVERRIDES=dsound=n)\n");
        return 2;
    }
    const int n = 2000000;

    Gauge asi, ign;
    if (!load(asi_path, asi) || !load(ign_path, ign)) {
        fprintf(stderr, "gauge_bench: cannot load the modules\n");
        return 1;
    }
    asi.header->install(uint32_t(uintptr_t(asi.dll)));
    asi.header->initialize();
    ign.header->install(uint32_t(uintptr_t(ign.dll)));
    ign.header->initialize();

    printf("Per call, against one empty stdcall call through the service table\n");
    PanelServices* volatile table = null_services();
    ElementHeader* root = asi.header->element_list[0];
    const double round_trip = per_call_ns(n, [&](int) { table->element_list_update(root); });
    printf("  %-34s %8.2f ns   1.00x\n", "empty service round trip", round_trip);
    auto report = [&](const char* what, double ns) { printf("  %-34s %8.2f ns  %5.2fx\n", what, ns, ns / round_trip); };

    report("KVR_Q11.Asi gauge_update", per_call_ns(n, [&](int) { asi.header->update(); }));
    report("KVR_Q11.Asi gauge_draw", per_call_ns(n, [&](int) { asi.header->draw(); }));
    report("wzt_sparkbox gauge_update", per_call_ns(n, [&](int) { ign.header->update(); }));
    report("wzt_sparkbox gauge_draw", per_call_ns(n, [&](int) { ign.header->draw(); }));

    ElementHeader* flag = root->next_list[0];
    ElementHeader* red = flag->next_list[0];
    ElementHeader* white = red->next_list[0];
    struct Callback {
        const char* name;
        ModuleVar* var;
        value_callback_fn fn;
    } callbacks[] = {
        {"white_needle_value", &reinterpret_cast<NeedleElement*>(white)->source_var,
         reinterpret_cast<NeedleElement*>(white)->value_callback},
        {"red_needle_value", &reinterpret_cast<NeedleElement*>(red)->source_var,
         reinterpret_cast<NeedleElement*>(red)->value_callback},
        {"off_flag_state", &reinterpret_cast<IconElement*>(flag)->source_var,
         reinterpret_cast<IconElement*>(flag)->value_callback},
    };
    volatile double sink = 0;
    for (const Callback& c : callbacks) {
        report(c.name, per_call_ns(n, [&](int i) {
                   c.var->value = values[i & 7];
                   sink = sink + c.fn(c.var);
               }));
    }

    // Platform calls per click: DirectSound through the scripted dsound.dll,
    // resource look-ups and allocations through the module's import table.
    printf("\nPlatform calls per click, against the least possible (GetStatus, Play)\n");
    patch(ign.dll, "FindResourceA", counted_find, real_find);
    patch(ign.dll, "LoadResource", counted_load, real_load);
    patch(ign.dll, "LockResource", counted_lock, real_lock);
    patch(ign.dll, "SizeofResource", counted_size, real_size);
    if (!local_account_attach(ign.dll)) {
        fprintf(stderr, "gauge_bench: the ignitor does not import LocalAlloc and LocalFree\n");
        return 1;
    }
    MouseRect* rects = null_services_mouse_list();
    mouse_callback_fn click = rects ? rects[1].mouse_callback : nullptr;
    if (!click) {
        fprintf(stderr, "gauge_bench: the ignitor installed no click area\n");
        return 1;
    }
    const int clicks = 1000;
    resource_calls = 0;
    local_account_reset();
    uint32_t before = dsound_calls(ds);
    for (int i = 0; i < clicks; ++i) {
        ds.set_status(0);  // the previous click has ended
        click(0, 0);
    }
    double dsound_per_click = double(dsound_calls(ds) - before) / clicks;
    const double allocations = double(local_account().allocations + local_account().frees) / clicks;
    double all = dsound_per_click + double(resource_calls) / clicks + allocations;
    printf("  %-34s %8.2f\n", "DirectSound calls", dsound_per_click);
    printf("  %-34s %8.2f\n", "resource look-ups", double(resource_calls) / clicks);
    printf("  %-34s %8.2f\n", "allocations and frees", allocations);
    printf("  %-34s %8.2f       %5.2fx\n", "all platform calls", all, all / 2.0);

    ign.header->kill();
    asi.header->kill();
    unload(ign);
    unload(asi);

    // Load and install, against a minimal DLL's LoadLibrary and FreeLibrary.
    printf("\nLoad, install, kill and unload, against loading a minimal DLL\n");
    const int cycles = 300;
    const double minimal = per_call_ns(cycles, [&](int) { FreeLibrary(LoadLibraryA(minimal_path)); });
    printf("  %-34s %8.1f us   1.00x\n", "minimal DLL", minimal / 1000);
    for (const char* path : {asi_path, ign_path}) {
        const double each = per_call_ns(cycles, [&](int) {
            Gauge g;
            if (!load(path, g)) return;
            g.header->install(uint32_t(uintptr_t(g.dll)));
            g.header->initialize();
            g.header->kill();
            unload(g);
        });
        printf("  %-34s %8.1f us  %5.2fx\n", base_name(path), each / 1000, each / minimal);
    }

    printf("\nFile size, against the resource payload\n");
    for (const char* path : {asi_path, ign_path}) {
        Gauge g;
        if (!load(path, g)) return 1;
        const uint32_t payload = resource_payload(g.dll);
        unload(g);
        const uint32_t size = file_size(path);
        const char* name = base_name(path);
        printf("  %-20s %7u bytes, resources %7u bytes  %5.2fx\n", name, size, payload,
               payload ? double(size) / payload : 0.0);
    }
    return 0;
}
