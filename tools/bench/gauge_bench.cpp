// Measures what each gauge module costs a panel, each figure set against the
// least the same thing can cost, measured in the same run:
//   - each module's file size, against its resource payload;
//   - loading, installing, killing and unloading each module, against loading
//     and unloading a minimal DLL without run-time start-up;
//   - gauge_update and gauge_draw, against a reference entry that reads the
//     service table and calls the one service with the root, and each value
//     callback against one that loads the host's value and returns it; the
//     references sit in reference.gau, a module built as the gauges are, and
//     are themselves set against calls that do nothing;
//   - for a module with a click area, platform calls per click, against the
//     least a click can make (GetStatus and Play for one that plays a sound);
//   - for a module with needles, the panel host's update-and-draw round, every
//     needle moving, against one copy of its frame's pixels; and a live
//     panel's step with the needles moving, the gauge at 1x, 2x and 4x its
//     size, against one copy of the window's pixels.
// The modules are the ones given, every gauge of the build's record of
// modules as bench.sh runs it. Timings are interleaved with their baselines
// (interleaved.h). Run beside the scripted dsound.dll (it counts the
// DirectSound calls).
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "fake_dsound_api.h"
#include "host_round_bench.h"
#include "iat_patch.h"
#include "interleaved.h"
#include "live_step_bench.h"
#include "local_account.h"
#include "null_services.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "module/directory_check.h"
#include "module/module_image.h"
#include "module/resource_check.h"
#include "panel_records.h"
#include "services/element_tree.h"

namespace {

constexpr int ROUNDS = 201;        // case timings per figure
constexpr int CALLS = 20000;       // calls per timing of an entry
constexpr int LOAD_ROUNDS = 31;    // the same for loading, a millisecond or two a cycle
constexpr int LOAD_CYCLES = 4;
constexpr int CLICK_ROUNDS = 10;
constexpr int CLICKS = 100;        // clicks per round
constexpr int HOST_ROUNDS = 101;
constexpr int LIVE_ROUNDS = 101;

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

// --- calls as a host makes them -----------------------------------------------
//
// Each kind of call goes through one function that takes what it calls at
// run time, so a case and its reference run the same machine code around the
// call. A value callback's variable is written before each call and its
// result stored, as the host does: both the same for case and reference.
//
// A loop of calls this short runs up to a nanosecond faster or slower by where
// it happens to lie in memory, so each function comes in PLACEMENTS copies at
// different offsets: round r uses copy r mod PLACEMENTS for the case and its
// baseline alike.

const double values[] = {-1.0, 0.0, 325.5, 650.0, 1e9, 51200.0, -0.0, 83200.5};
double shown[8];
PanelServices* volatile service_table;

template <int OFFSET>
void placed() {
    __asm__ volatile(".rept %c0\n nop\n .endr" ::"i"(OFFSET));
}

template <int OFFSET>
__attribute__((noinline, aligned(64))) void call_entry(gauge_callback_fn entry, int n) {
    placed<OFFSET>();
    for (int i = 0; i < n; ++i) entry();
}

template <int OFFSET>
__attribute__((noinline, aligned(64))) void call_value(value_callback_fn callback, ModuleVar* var, int n) {
    placed<OFFSET>();
    for (int i = 0; i < n; ++i) {
        var->value = values[i & 7];
        shown[i & 7] = callback(var);
    }
}

// An entry and then one service call, one after the other: what the
// one-service reference makes, without the one inside the other.
template <int OFFSET>
__attribute__((noinline, aligned(64))) void call_entry_then_service(gauge_callback_fn entry, ElementHeader* root,
                                                                    int n) {
    placed<OFFSET>();
    for (int i = 0; i < n; ++i) {
        entry();
        service_table->element_list_update(root);
    }
}

constexpr int PLACEMENTS = 8;
template <template <int> class Of>
constexpr auto placements() {
    return std::array{Of<0>::f, Of<5>::f, Of<11>::f, Of<18>::f, Of<26>::f, Of<37>::f, Of<45>::f, Of<54>::f};
}
template <int O> struct EntryCalls { static constexpr auto f = call_entry<O>; };
template <int O> struct ValueCalls { static constexpr auto f = call_value<O>; };
template <int O> struct EntryThenService { static constexpr auto f = call_entry_then_service<O>; };
constexpr auto entry_calls = placements<EntryCalls>();
constexpr auto value_calls = placements<ValueCalls>();
constexpr auto entry_then_service_calls = placements<EntryThenService>();
static_assert(entry_calls.size() == PLACEMENTS);

// --- printing -------------------------------------------------------------------

void heading(const char* text) { printf("\n%s\n", text); }

void row(const char* what, const Interleaved& t, const char* unit, double scale, const char* goal) {
    printf("  %-56s %9.2f %s %9.2f %s  %5.2fx [%4.2f-%4.2f]  %s\n", what, t.case_each / scale, unit,
           t.base_each / scale, unit, t.ratio.median, t.ratio.low, t.ratio.high, goal);
}

void columns() {
    printf("  %-56s %12s %12s  %s\n", "", "case", "baseline", "median [interquartile] of the per-round ratios");
}

// The same with the least and greatest of the placements' own medians.
void placed_row(const char* what, const Interleaved& t, const char* goal) {
    const Spread p = by_placement(t, PLACEMENTS);
    printf("  %-56s %9.2f ns %9.2f ns  %5.2fx [%4.2f-%4.2f]  placements %4.2f-%4.2f  %s\n", what, t.case_each,
           t.base_each, t.ratio.median, t.ratio.low, t.ratio.high, p.low, p.high, goal);
}

void placed_columns() {
    printf("  %-56s %12s %12s  %s\n", "", "case", "baseline",
           "median [interquartile] of the per-round ratios, least and greatest placement's median");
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

// --- the module's file against its resources, and what it imports ---

// The data of every resource, and whether it imports DirectSound, read by
// the host's own walks of the mapped image.
bool read_image(HMODULE m, uint64_t& payload, bool& sound) {
    panelhost::ModuleImage image;
    std::string error;
    if (!(error = image.read(m)).empty() || !(error = panelhost::check_resources(image, &payload)).empty()) {
        fprintf(stderr, "gauge_bench: %s\n", error.c_str());
        return false;
    }
    const std::vector<std::string> dlls = panelhost::imported_dlls(image, error);
    sound = std::any_of(dlls.begin(), dlls.end(),
                        [](const std::string& dll) { return panelhost::same_ignoring_case(dll, "dsound.dll"); });
    if (!error.empty()) fprintf(stderr, "gauge_bench: %s\n", error.c_str());
    return error.empty();
}

uint32_t file_size(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &a) ? a.nFileSizeLow : 0;
}

// The first click area of a mouse list with a callback.
mouse_callback_fn click_of(const MouseRect* rects) {
    for (const MouseRect* r = rects; r && r->rect_type != MOUSE_LIST_END; ++r)
        if (r->rect_type == MOUSE_CLICK_AREA && r->mouse_callback) return r->mouse_callback;
    return nullptr;
}

struct Module {
    std::string path;
    std::string name;  // the file's name
    std::string stem;  // without .gau
    Gauge gauge;
    bool sound = false;  // imports DirectSound
    mouse_callback_fn click = nullptr;
    std::string gauge_name;              // its GaugeHeader's
    int own_width = 0, own_height = 0;   // its frame, if it has needles
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: gauge_bench minimal.dll reference.gau GAUGE.gau...\n");
        return 2;
    }
    // Full paths, as LoadLibrary takes them without searching: a relative name
    // costs every load a walk of Wine's DLL search path, the same on both
    // sides of a ratio, which would hide what the module itself costs to load.
    using panelhost::full_path;
    const std::string minimal_file = full_path(argv[1]), reference_file = full_path(argv[2]);
    const char *minimal_path = minimal_file.c_str(), *reference_path = reference_file.c_str();
    std::vector<Module> modules;
    for (int i = 3; i < argc; ++i) {
        const std::string name = panelhost::base_name(argv[i]);
        std::string stem = name;
        if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".gau") == 0) stem.resize(stem.size() - 4);
        modules.push_back({.path = full_path(argv[i]), .name = name, .stem = stem});
    }
    const FakeDsoundApi& ds = fake_dsound_api();
    if (!ds.complete()) {
        fprintf(stderr, "gauge_bench: run beside the scripted dsound.dll (WINE_DSOUND=fake)\n");
        return 2;
    }
    printf("Each figure is a ratio measured in this run: the case and its baseline timed in turn, "
           "%d rounds (fewer where noted),\neach case timing against the mean of the baseline timings "
           "on either side; the median and interquartile range of those ratios.\n",
           ROUNDS);

    heading("File size, against the resource payload (exact)");
    for (Module& m : modules) {
        Gauge g;
        if (!load(m.path.c_str(), g)) return fprintf(stderr, "gauge_bench: cannot load %s\n", m.path.c_str()), 1;
        uint64_t resources = 0;
        const bool read = read_image(g.dll, resources, m.sound);
        unload(g);
        if (!read) return fprintf(stderr, "gauge_bench: cannot read the image of %s\n", m.path.c_str()), 1;
        const uint32_t size = file_size(m.path.c_str()), payload = uint32_t(resources);
        printf("  %-20s %7u bytes, resources %7u bytes: %5u bytes more, %5.3fx   goal: at most %u bytes more\n",
               m.name.c_str(), size, payload, size - payload, payload ? double(size) / payload : 0.0, 8192u);
    }

    heading("Load, install, kill and unload, against loading and unloading a minimal DLL without run-time start-up");
    printf("  (%d rounds of %d cycles each)\n", LOAD_ROUNDS, LOAD_CYCLES);
    columns();
    // The scripted DirectSound hands out 8 devices between resets: both sides
    // reset it each cycle, so that every install of a module playing sound
    // gets one.
    auto minimal = [&](int n, int) {
        for (int i = 0; i < n; ++i) {
            ds.reset();
            FreeLibrary(LoadLibraryA(minimal_path));
        }
    };
    for (Module& m : modules) {
        bool loaded = true, sounded = true;
        auto cycle = [&](int n, int) {
            for (int i = 0; i < n; ++i) {
                ds.reset();
                Gauge g;
                if (!load(m.path.c_str(), g)) {
                    loaded = false;
                    return;
                }
                g.header->install(uint32_t(uintptr_t(g.dll)));
                if (m.sound) sounded &= ds.stats().devices_created == 1;
                g.header->initialize();
                g.header->kill();
                unload(g);
            }
        };
        const Interleaved t = interleaved(LOAD_ROUNDS, LOAD_CYCLES, minimal, cycle);
        if (!loaded) return fprintf(stderr, "gauge_bench: cannot load %s\n", m.path.c_str()), 1;
        if (!sounded) return fprintf(stderr, "gauge_bench: an install of %s made no DirectSound device\n", m.name.c_str()), 1;
        row(m.name.c_str(), t, "us", 1000, "goal: at most 1.20x");
    }

    ds.reset();
    Gauge ref;
    if (!load(reference_path, ref)) return fprintf(stderr, "gauge_bench: cannot load %s\n", reference_path), 1;
    for (Module& m : modules) {  // the reference has nothing to install
        if (!load(m.path.c_str(), m.gauge)) return fprintf(stderr, "gauge_bench: cannot load %s\n", m.path.c_str()), 1;
        m.gauge.header->install(uint32_t(uintptr_t(m.gauge.dll)));
        m.click = click_of(null_services_mouse_list());
        m.gauge.header->initialize();
    }
    service_table = null_services();
    ElementHeader* reference_root = ref.header->element_list[0];
    ElementHeader* reference_needle = reference_root->next_list[0];
    ElementHeader* reference_icon = reference_root->next_list[1];
    ModuleVar* reference_var = panelhost::source_var(reference_needle);
    const value_callback_fn load_and_return = panelhost::value_callback(reference_needle);
    const value_callback_fn returns_a_constant = panelhost::value_callback(reference_icon);
    const gauge_callback_fn returns_at_once = ref.header->query;

    auto entry = [](gauge_callback_fn f) { return [f](int n, int r) { entry_calls[r % PLACEMENTS](f, n); }; };
    auto value = [](value_callback_fn f, ModuleVar* var) {
        return [f, var](int n, int r) { value_calls[r % PLACEMENTS](f, var, n); };
    };

    heading("The references in reference.gau, against calls that do nothing");
    printf("  (round r calls through placement r mod %d of the calling loop, the same for case and baseline)\n",
           PLACEMENTS);
    placed_columns();
    placed_row("an entry that returns at once, against itself",
               interleaved(ROUNDS, CALLS, entry(returns_at_once), entry(returns_at_once)),
               "should be 1.00x: the harness's floor");
    placed_row("one-service update, against that entry, then the service",
               interleaved(
                   ROUNDS, CALLS,
                   [&](int n, int r) { entry_then_service_calls[r % PLACEMENTS](returns_at_once, reference_root, n); },
                   entry(ref.header->update)),
               "should be 1.00x: its two calls");
    placed_row("load-and-return value callback, against one returning 0",
               interleaved(ROUNDS, CALLS, value(returns_a_constant, reference_var), value(load_and_return, reference_var)),
               "the load of a value just stored");

    heading("Gauge entries, against the least such an entry can do (services that return at once)");
    printf("  (placements as above; a value callback and its reference read the same variable)\n");
    placed_columns();
    const auto update_reference = entry(ref.header->update), draw_reference = entry(ref.header->draw);
    for (Module& m : modules) {
        char what[96];
        snprintf(what, sizeof what, "%s gauge_update, against the one-service update", m.stem.c_str());
        placed_row(what, interleaved(ROUNDS, CALLS, update_reference, entry(m.gauge.header->update)),
                   "goal: at most 1.20x");
        snprintf(what, sizeof what, "%s gauge_draw, against the one-service draw", m.stem.c_str());
        placed_row(what, interleaved(ROUNDS, CALLS, draw_reference, entry(m.gauge.header->draw)), "goal: at most 1.20x");
        // Each value callback, named by its element (the module keeps no names).
        std::vector<ElementHeader*> elements;
        if (std::string error = panelhost::walk_element_tree(m.gauge.header->element_list[0], elements); !error.empty())
            return fprintf(stderr, "gauge_bench: %s: %s\n", m.name.c_str(), error.c_str()), 1;
        for (ElementHeader* e : elements) {
            const value_callback_fn callback = panelhost::value_callback(e);
            if (!callback) continue;
            ModuleVar* var = panelhost::source_var(e);
            snprintf(what, sizeof what, "%s %s value, against load-and-return", m.stem.c_str(),
                     panelhost::element_name(e).c_str());
            placed_row(what, interleaved(ROUNDS, CALLS, value(load_and_return, var), value(callback, var)),
                       "goal: at most 1.30x");
        }
    }

    // Platform calls per click: DirectSound through the scripted dsound.dll,
    // resource look-ups and allocations through the module's import table.
    for (Module& m : modules) {
        if (!m.click) continue;
        const unsigned least = m.sound ? 2 : 0;
        char title[160];
        snprintf(title, sizeof title, "Platform calls per click on %s, against the least possible (%s)", m.name.c_str(),
                 m.sound ? "GetStatus, Play" : "none");
        heading(title);
        printf("  (%d rounds of %d clicks; median [least - most] per click over the rounds)\n", CLICK_ROUNDS, CLICKS);
        HMODULE dll = m.gauge.dll;
        patch(dll, "FindResourceA", counted_find, real_find);
        patch(dll, "LoadResource", counted_load, real_load);
        patch(dll, "LockResource", counted_lock, real_lock);
        patch(dll, "SizeofResource", counted_size, real_size);
        const bool counted = local_account_attach(dll);
        if (!counted && m.sound) {
            fprintf(stderr, "gauge_bench: %s plays sound but does not import LocalAlloc and LocalFree\n", m.name.c_str());
            return 1;
        }
        std::vector<double> sound, lookups, allocations, all;
        for (int r = 0; r < CLICK_ROUNDS; ++r) {
            resource_calls = 0;
            local_account_reset();
            const uint32_t before = dsound_calls(ds);
            for (int i = 0; i < CLICKS; ++i) {
                ds.set_status(0);  // the previous click has ended
                m.click(0, 0);
            }
            sound.push_back(double(dsound_calls(ds) - before) / CLICKS);
            lookups.push_back(double(resource_calls) / CLICKS);
            allocations.push_back(counted ? double(local_account().allocations + local_account().frees) / CLICKS : 0.0);
            all.push_back(sound.back() + lookups.back() + allocations.back());
        }
        auto counts = [](const char* what, std::vector<double> v, const std::string& goal) {
            const Spread s = spread_of(v);
            printf("  %-34s %5.2f [%4.2f - %4.2f]   goal: %s\n", what, s.median, *std::min_element(v.begin(), v.end()),
                   *std::max_element(v.begin(), v.end()), goal.c_str());
        };
        counts("DirectSound calls", sound, std::to_string(least));
        counts("resource look-ups", lookups, "0");
        counts("allocations and frees", allocations, counted ? "0" : "0 (imports neither)");
        counts("all platform calls", all, std::to_string(least) + " (1.00x)");
    }

    for (Module& m : modules) {
        m.gauge_name = m.gauge.header->name ? m.gauge.header->name : "";
        m.gauge.header->kill();
    }
    for (Module& m : modules) unload(m.gauge);
    unload(ref);

    heading("The panel host's update-and-draw round, every needle moving, against one copy of the frame's pixels");
    printf("  (%d rounds of 4 rounds and 4 copies; the host as ./panelhost runs it)\n", HOST_ROUNDS);
    columns();
    for (Module& m : modules) {
        ds.reset();
        const HostRound host = bench_host_round(m.path.c_str(), HOST_ROUNDS);
        if (!host.error.empty()) return fprintf(stderr, "gauge_bench: host round of %s: %s\n", m.name.c_str(), host.error.c_str()), 1;
        if (host.needles == 0) continue;
        char what[96];
        snprintf(what, sizeof what, "%s round, %d x %d, against the frame copy", m.stem.c_str(), host.width,
                 host.height);
        row(what, host.timing, "us", 1000, "goal: at most 5x");
        printf("  %-56s %9.2f\n", "heap allocations per round", host.allocations);
        m.own_width = host.width;
        m.own_height = host.height;
    }

    heading("A live panel's step, every needle moving, the gauge alone in a window of its size at 1x, 2x and 4x,\n"
            "against one copy of that window's pixels");
    printf("  (%d rounds of 4 steps and 4 copies; update, draw, the window picture and the frame, as --serve steps)\n",
           LIVE_ROUNDS);
    columns();
    for (Module& m : modules) {
        if (!m.own_width) continue;
        const std::string folder = m.path.substr(0, m.path.find_last_of("\\/"));
        for (int scale : {1, 2, 4}) {
            ds.reset();
            const LiveStep step =
                bench_live_step(folder, m.stem, m.gauge_name, m.own_width, m.own_height, scale, LIVE_ROUNDS);
            if (!step.error.empty())
                return fprintf(stderr, "gauge_bench: live step of %s: %s\n", m.name.c_str(), step.error.c_str()), 1;
            char what[96];
            snprintf(what, sizeof what, "%s at %dx, window %d x %d, against the copy", m.stem.c_str(), scale,
                     step.width, step.height);
            row(what, step.timing, "us", 1000, scale == 1 ? "" : "goal: at most 5x");
            printf("  %-56s %9.0f (%.1f%% of the window), %.1f ns a pixel of the step\n",
                   "  window pixels made again a step", step.changed,
                   100.0 * step.changed / (double(step.width) * step.height),
                   step.changed > 0 ? step.timing.case_each / step.changed : 0.0);
            printf("  %-56s %9.0f (%.2fx the %.0f that differ; the one box holding them %.0f, %.2fx), made in %.1f us\n",
                   "  frame pixels copied and sent a step", step.sent,
                   step.differing > 0 ? step.sent / step.differing : 0.0, step.differing, step.box,
                   step.differing > 0 ? step.box / step.differing : 0.0, step.publish_us);
        }
    }
    return 0;
}
