// Long runs of both gauges in the panel host: update and draw rounds, clicks,
// kill and install cycles, and for the airspeed gauge every host variable
// value its callbacks treat specially. Memory, handles and (with the fake
// dsound.dll) live DirectSound buffers are sampled after every cycle and must
// not grow from the first cycles to the last.
//
// SOAK_ROUNDS, SOAK_CLICKS and SOAK_CYCLES set the totals (SOAK_AIRSPEED_DRAW_EVERY
// thins out the airspeed draws, the slow part); SOAK_DSOUND says
// which dsound.dll the run expects: "real" (Wine's, through ALSA) or "fake".
#include <windows.h>
#include <dsound.h>
#include <psapi.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ignitor_rig.h"

using namespace panelhost;

namespace {

int env_count(const char* name, int fallback) {
    const char* text = getenv(name);
    if (!text || !*text) return fallback;
    const long n = strtol(text, nullptr, 10);
    return n > 0 ? int(n) : fallback;
}

struct Budget {
    int rounds, clicks, cycles;
    int airspeed_draw_every;  // the airspeed dial is costly to draw; 1 draws every round
};

Budget budget() {
    return {env_count("SOAK_ROUNDS", 20000), env_count("SOAK_CLICKS", 2000), env_count("SOAK_CYCLES", 200),
            env_count("SOAK_AIRSPEED_DRAW_EVERY", 1)};
}

std::string expected_dsound() {
    const char* mode = getenv("SOAK_DSOUND");
    return mode ? mode : "";
}

struct Sample {
    double private_kib = 0;
    double working_kib = 0;
    double heap_kib = 0;  // bytes in busy blocks of every process heap
    double heap_committed_kib = 0;  // bytes the process heaps hold committed, busy or free
    double handles = 0;
    double live_buffers = -1;  // known with the fake only
};

void heap_kib(double& busy_kib, double& committed_kib) {
    HANDLE heaps[64];
    const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
    double busy = 0, committed = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
            if (entry.wFlags & PROCESS_HEAP_REGION) committed += entry.Region.dwCommittedSize;
        }
        HeapUnlock(heaps[i]);
    }
    busy_kib = busy / 1024;
    committed_kib = committed / 1024;
}

// Wine 8 answers GetProcessHandleCount with 0 whatever is open; its system
// handle table, filtered by process, does count.
double handle_count() {
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles) return handles;
    struct Entry {
        ULONG process;
        BYTE type, flags;
        USHORT handle;
        void* object;
        ACCESS_MASK access;
    };
    static std::vector<BYTE> room(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status =
            NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS(16), room.data(), ULONG(room.size()), &needed);
        if (status == NTSTATUS(0xC0000004L)) {  // STATUS_INFO_LENGTH_MISMATCH
            room.resize(room.size() * 2);
            continue;
        }
        if (status < 0) return -1;
        break;
    }
    ULONG count;
    memcpy(&count, room.data(), sizeof count);
    const auto* entries = reinterpret_cast<const Entry*>(room.data() + sizeof(ULONG));
    double mine = 0;
    for (ULONG i = 0; i < count && sizeof(ULONG) + (i + 1) * sizeof(Entry) <= room.size(); ++i)
        mine += entries[i].process == GetCurrentProcessId();
    return mine;
}

Sample sample(int live_buffers = -1) {
    Sample s;
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        // Private bytes are the commit charge; Wine fills only the older field.
        s.private_kib = (memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage) / 1024.0;
        s.working_kib = memory.WorkingSetSize / 1024.0;
    }
    s.handles = handle_count();
    heap_kib(s.heap_kib, s.heap_committed_kib);
    s.live_buffers = live_buffers;
    return s;
}

// Medians of a window of cycles early on (after a warm-up as long) and of the
// last cycles: single cycles jitter, a leak moves the whole window.
struct Growth {
    Sample first, last;
    int first_cycle, last_cycle;  // middles of the two windows
    double of(double Sample::*field) const { return last.*field - first.*field; }
};

Growth growth(const std::vector<Sample>& samples) {
    const int n = int(samples.size());
    const int w = std::max(2, n / 10);
    auto median = [&](int from, int to) {
        Sample m;
        for (double Sample::*f :
             {&Sample::private_kib, &Sample::working_kib, &Sample::heap_kib, &Sample::heap_committed_kib, &Sample::handles,
              &Sample::live_buffers}) {
            std::vector<double> v;
            for (int i = from; i < to; ++i) v.push_back(samples[i].*f);
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            m.*f = v[v.size() / 2];
        }
        return m;
    };
    if (n < 3 * w) return {median(0, n), median(0, n), 0, 0};
    return {median(w, 2 * w), median(n - w, n), w + w / 2, n - w / 2};
}

void print(const char* what, const Growth& g) {
    printf(
        "%s: cycles %d -> %d: private %.0f -> %.0f KiB (%+.0f), heap in use %.1f -> %.1f KiB (%+.1f), "
        "heap committed %.0f -> %.0f KiB (%+.0f), working set %.0f -> %.0f KiB, handles %.0f -> %.0f (%+.0f)",
        what, g.first_cycle, g.last_cycle, g.first.private_kib, g.last.private_kib, g.of(&Sample::private_kib),
        g.first.heap_kib, g.last.heap_kib, g.of(&Sample::heap_kib), g.first.heap_committed_kib,
        g.last.heap_committed_kib, g.of(&Sample::heap_committed_kib), g.first.working_kib, g.last.working_kib,
        g.first.handles, g.last.handles, g.of(&Sample::handles));
    if (g.first.live_buffers >= 0) printf(", live buffers %.0f -> %.0f", g.first.live_buffers, g.last.live_buffers);
    printf("\n");
    fflush(stdout);
}

// Growth allowed from the first cycles to the last, beyond what a baseline
// grows: a floor for page-sized steps, and a small rate per cycle for the
// drift of Wine's own bookkeeping over long runs (some 40 bytes a cycle of
// private bytes, none of heap, with nothing leaking). A real DirectSound
// buffer leaked per cycle costs about 1 KiB a cycle of both, several times
// these (measured alongside, in IgnitorOnRealDirectSound). Private bytes
// jitter more than the heap: the ignitor on Wine's own DirectSound grew
// 16-20 KiB over 160 cycles on a quiet machine and 48 KiB on a loaded one
// (36 KiB over 320 quiet), while its heap stayed with the devices' own; the
// heap's floor is the fine check, the private floor only the coarse one.
struct Allowance {
    double private_kib, heap_kib, handles;
};

Allowance allowance(const Growth& g) {
    const int cycles = g.last_cycle - g.first_cycle;
    return {std::max(80.0, 0.15 * cycles), std::max(16.0, 0.05 * cycles), 4};
}

// Private bytes beyond the heaps' growth to their high-water mark: a heap
// commits in 64 KiB steps as its free blocks fragment and never gives them
// back, which is no leak while its busy bytes stay level (the ignitor on
// Wine's DirectSound: +52 KiB private, +64 KiB committed, busy as Wine's own).
// A leak in a heap grows its busy bytes with its commit, and counts in full.
double private_beyond_heaps(const Growth& g) {
    const double free_committed = g.of(&Sample::heap_committed_kib) - g.of(&Sample::heap_kib);
    return g.of(&Sample::private_kib) - std::max(0.0, free_committed);
}

void expect_flat(const Growth& g, const Growth* baseline = nullptr) {
    auto base = [&](double Sample::*f) { return baseline ? baseline->of(f) : 0.0; };
    const Allowance allowed = allowance(g);
    EXPECT_LT(private_beyond_heaps(g) - (baseline ? private_beyond_heaps(*baseline) : 0.0), allowed.private_kib);
    EXPECT_LT(g.of(&Sample::heap_kib) - base(&Sample::heap_kib), allowed.heap_kib);
    EXPECT_LT(g.of(&Sample::handles) - base(&Sample::handles), allowed.handles);
}

// Spreads `clicks` clicks over `rounds` rounds: true on the rounds that click.
bool clicks_at(int round, int rounds, int clicks) {
    return clicks > 0 && (long long)(round + 1) * clicks / rounds != (long long)round * clicks / rounds;
}

struct SoakTotals {
    int rounds = 0, clicks = 0, plays = 0, cycles = 0;
};

// The ignitor's soak: each cycle installs, runs its share of rounds (update,
// draw, the pump switching every few rounds, the interlock checked) with its
// share of clicks, and kills. `after_cycle` runs after each kill.
std::vector<Sample> soak_ignitor(const Budget& b, bool fake, SoakTotals& totals,
                                 const std::function<void(int)>& after_cycle = {}) {
    std::vector<Sample> samples;
    samples.reserve(b.cycles);  // the samples must not grow the heap they measure
    IgnitorRig rig;
    rig.load();
    if (testing::Test::HasFatalFailure()) return samples;
    rig.offer_light();
    PanelHost& host = rig.host;
    Gauge* gauge = rig.gauge;
    const FakeDsoundApi* api = fake ? &fake_dsound_api() : nullptr;
    if (fake && (!api->complete() || GetModuleHandleA("dsound.dll") != api->dll)) {
        ADD_FAILURE() << "the module did not bind the fake dsound.dll";
        return samples;
    }
    const int rounds = std::max(1, b.rounds / b.cycles);
    const int clicks = b.clicks / b.cycles;

    for (int cycle = 0; cycle < b.cycles; ++cycle) {
        if (api) api->reset();  // its device ids run out; nothing is live between cycles
        if (!host.install(*gauge).ok() || !host.initialize(*gauge).ok()) {
            ADD_FAILURE() << "install failed at cycle " << cycle;
            return samples;
        }
        if (api) { EXPECT_EQ(api->stats().live_buffers, 1); }
        for (int r = 0; r < rounds; ++r) {
            const int32_t pump = (r / 7) % 2;
            host.write_named_int("pump1_ok", pump);
            if (clicks_at(r, rounds, clicks)) {
                if (api) api->set_status(totals.clicks % 4 == 3 ? DSBSTATUS_BUFFERLOST : 0);
                rig.click();
                if (testing::Test::HasFailure()) {
                    ADD_FAILURE() << "at click " << totals.clicks;
                    return samples;
                }
                totals.clicks++;
            }
            rig.light = -7;
            if (!host.update(*gauge).ok() || !host.draw(*gauge).ok()) {
                ADD_FAILURE() << "update or draw failed at cycle " << cycle;
                return samples;
            }
            if (rig.light != (pump == 1 && rig.at_ign() ? 1 : 0)) {
                ADD_FAILURE() << "interlock wrong at cycle " << cycle << " round " << r;
                return samples;
            }
            totals.rounds++;
        }
        host.clear_log();
        if (!host.kill(*gauge).ok()) {
            ADD_FAILURE() << "kill failed at cycle " << cycle;
            return samples;
        }
        int live = -1;
        if (api) {
            const FakeDsoundStats s = api->stats();
            live = s.live_buffers;
            totals.plays += int(calls_of(s, "Play"));
            expect_all_released(s);
            if (testing::Test::HasFailure()) return samples;
        }
        totals.cycles++;
        if (after_cycle) after_cycle(cycle);
        samples.push_back(sample(live));
    }
    return samples;
}

void check_mode(bool want_fake) {
    const std::string mode = expected_dsound();
    ASSERT_TRUE(mode == "real" || mode == "fake") << "SOAK_DSOUND must say real or fake";
    ASSERT_EQ(mode == "fake", want_fake) << "this test is for the other dsound.dll";
}

void report(const char* what, const SoakTotals& t) {
    printf("%s: %d cycles, %d rounds of update and draw, %d clicks", what, t.cycles, t.rounds, t.clicks);
    if (t.plays) printf(", %d plays", t.plays);
    printf("\n");
}

TEST(Soak, IgnitorOnFakeDirectSound) {
    check_mode(true);
    // Loaded by the module's import; taken from beside the test.
    ASSERT_TRUE(fake_dsound_api().complete()) << "dsound.dll is not the fake";
    SoakTotals totals;
    const std::vector<Sample> samples = soak_ignitor(budget(), true, totals);
    ASSERT_EQ(int(samples.size()), budget().cycles);
    report("ignitor, fake dsound", totals);
    // Each click finds the click sound over, or the buffer lost: each plays.
    EXPECT_EQ(totals.plays, totals.clicks);
    const Growth g = growth(samples);
    print("ignitor, fake dsound", g);
    expect_flat(g);
    for (const Sample& s : samples) ASSERT_EQ(s.live_buffers, 0);
}

using CreateFn = HRESULT(WINAPI*)(const GUID*, IDirectSound**, IUnknown*);

// Wine frees a device's remaining buffers when the device goes, and shares
// one device among all IDirectSound objects open on it, so leaked buffers and
// device references show in memory only while the device stays open; the run
// on the fake counts both exactly.
TEST(Soak, IgnitorOnRealDirectSound) {
    check_mode(false);
    // The dsound.dll the module will bind, kept loaded for the test's own devices.
    HMODULE dsound = LoadLibraryA("dsound.dll");
    ASSERT_NE(dsound, nullptr);
    ASSERT_EQ(GetProcAddress(dsound, "fake_dsound_stats"), nullptr) << "dsound.dll is the fake, not Wine's";
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(dsound, "DirectSoundCreate")));
    ASSERT_NE(create, nullptr);

    const Budget b = budget();
    SoakTotals totals;
    const std::vector<Sample> samples = soak_ignitor(b, false, totals);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(int(samples.size()), b.cycles);
    report("ignitor, Wine's dsound", totals);
    const Growth g = growth(samples);
    print("ignitor, Wine's dsound", g);

    // Wine's own cost of a device opened and released, as each cycle does:
    // what the module's cycles may grow by without leaking anything.
    std::vector<Sample> bare;
    bare.reserve(b.cycles);
    for (int cycle = 0; cycle < b.cycles; ++cycle) {
        IDirectSound* device = nullptr;
        ASSERT_TRUE(SUCCEEDED(create(nullptr, &device, nullptr)));
        device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL);
        device->Release();
        bare.push_back(sample());
    }
    const Growth wine = growth(bare);
    print("devices alone (Wine's DirectSoundCreate and Release)", wine);

    // The same cycles again, now leaking one real buffer per cycle, made as
    // the module makes its own, on a device of the test's.
    IDirectSound* device = nullptr;
    ASSERT_TRUE(SUCCEEDED(create(nullptr, &device, nullptr)));
    ASSERT_TRUE(SUCCEEDED(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL)));
    HMODULE resources = LoadLibraryExA(IGNITOR_MODULE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources, nullptr);
    WaveParts click;
    ASSERT_TRUE(find_wave(resources, "CLICK", click));
    std::vector<IDirectSoundBuffer*> leaked;
    std::vector<IUnknown*> leaked_3d;
    leaked.reserve(b.cycles);
    leaked_3d.reserve(b.cycles);
    auto leak_one = [&](int) {
        DSBUFFERDESC desc = {};
        desc.dwSize = 20;
        desc.dwFlags = 0x100F2;
        desc.dwBufferBytes = click.sample_bytes;
        desc.lpwfxFormat = static_cast<WAVEFORMATEX*>(const_cast<void*>(click.format));
        IDirectSoundBuffer* buffer = nullptr;
        if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr))) return;
        void *first, *second;
        DWORD first_bytes, second_bytes;
        if (SUCCEEDED(buffer->Lock(0, click.sample_bytes, &first, &first_bytes, &second, &second_bytes, 0))) {
            memcpy(first, click.samples, first_bytes);
            buffer->Unlock(first, first_bytes, second, second_bytes);
        }
        const GUID iid_3d = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
        IUnknown* control = nullptr;
        if (SUCCEEDED(buffer->QueryInterface(iid_3d, reinterpret_cast<void**>(&control)))) leaked_3d.push_back(control);
        leaked.push_back(buffer);
    };
    SoakTotals leak_totals;
    const std::vector<Sample> leak_samples = soak_ignitor(b, false, leak_totals, leak_one);
    const Growth leak = growth(leak_samples);
    print("same, leaking one buffer per cycle", leak);
    const int leaked_between = leak.last_cycle - leak.first_cycle;
    EXPECT_EQ(int(leaked.size()), b.cycles);
    for (IUnknown* c : leaked_3d) c->Release();
    for (IDirectSoundBuffer* buffer : leaked) buffer->Release();
    device->Release();
    FreeLibrary(resources);
    FreeLibrary(dsound);
    const double leak_private = leak.of(&Sample::private_kib) - wine.of(&Sample::private_kib);
    const double leak_heap = leak.of(&Sample::heap_kib) - wine.of(&Sample::heap_kib);
    const Allowance allowed = allowance(g);
    printf(
        "a leaked buffer costs %.2f KiB private, %.2f KiB of heap (over %d cycles, beyond Wine's own); "
        "allowed growth %.0f KiB private, %.0f KiB heap, %.0f handles\n",
        leak_private / leaked_between, leak_heap / leaked_between, leaked_between, allowed.private_kib,
        allowed.heap_kib, allowed.handles);

    // The allowances sit well below what that leak shows.
    EXPECT_GT(leak_private, 3 * allowed.private_kib) << "too few cycles to catch a leaked buffer in private bytes";
    EXPECT_GT(leak_heap, 3 * allowed.heap_kib) << "too few cycles to catch a leaked buffer in the heap";
    expect_flat(g, &wine);
}

// One install and every round after it, with nothing cleared: the host's
// call log and key events keep only their latest entries, so the process
// stays flat however long it runs. The same run with everything kept shows
// what the samples would see of a log that grows.
std::vector<Sample> long_ignitor_run(const Budget& b, HostOptions options, int& key_events) {
    std::vector<Sample> samples;
    samples.reserve(b.cycles);
    PanelHost host(options);
    Gauge* gauge = fixture::load(host, IGNITOR_MODULE);
    if (!gauge) return samples;
    int32_t light = 0;
    host.register_named("ign1_light", &light);
    if (!host.install(*gauge).ok() || !host.initialize(*gauge).ok()) {
        ADD_FAILURE() << "install failed";
        return samples;
    }
    // At IGN with the pump on: every update sends a key event and writes the light.
    ClickResult click;
    if (!host.click(*gauge, 28, 47, &click).ok() || !host.write_named_int("pump1_ok", 1)) {
        ADD_FAILURE() << "could not set the switch and pump";
        return samples;
    }
    const int rounds_per_sample = std::max(1, b.rounds / b.cycles);
    for (int s = 0; s < b.cycles; ++s) {
        for (int r = 0; r < rounds_per_sample; ++r) {
            if (!host.update(*gauge).ok() || !host.draw(*gauge).ok() || light != 1) {
                ADD_FAILURE() << "round " << r << " of sample " << s << " failed";
                return samples;
            }
        }
        samples.push_back(sample());
    }
    key_events = int(host.key_events().size() + host.key_events_dropped());
    EXPECT_TRUE(host.kill(*gauge).ok());
    return samples;
}

TEST(Soak, ALongRunWithoutClearingTheLogStaysFlat) {
    const Budget b = budget();
    int events = 0;
    const std::vector<Sample> samples = long_ignitor_run(b, HostOptions{}, events);
    ASSERT_EQ(int(samples.size()), b.cycles);
    const int rounds = b.cycles * std::max(1, b.rounds / b.cycles);
    EXPECT_EQ(events, rounds) << "a key event every update";
    const Growth g = growth(samples);
    printf("one install, %d rounds of update and draw, the log as kept: ", rounds);
    print("long run", g);
    expect_flat(g);

    int all_events = 0;
    const std::vector<Sample> kept =
        long_ignitor_run(b, HostOptions{.call_log_limit = SIZE_MAX, .key_event_limit = SIZE_MAX}, all_events);
    const Growth everything = growth(kept);
    print("same, every call and key event kept", everything);
    const Allowance allowed = allowance(g);
    EXPECT_GT(everything.of(&Sample::heap_kib), 3 * allowed.heap_kib) << "too few rounds to see a growing log";
}

// Every value the airspeed callbacks treat specially.
const double special_values[] = {
    -1.0,
    -650.0,
    0.0,
    -0.0,
    325.5,
    650.0,
    nextafter(650.0, 1e9),
    650.000001,
    51200.0,
    83200.0,
    83200.5,
    nextafter(83200.0, 1e9),
    1e9,
    1e300,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min() / 2,
    1e-300,
    -1e300,
};
constexpr int special_count = int(sizeof special_values / sizeof special_values[0]);

TEST(Soak, AirspeedWithEverySpecialValue) {
    const Budget b = budget();
    PanelHost host;
    Gauge* gauge = fixture::load(host, AIRSPEED_MODULE);
    ASSERT_NE(gauge, nullptr);
    ElementHeader* flag = gauge->root->next_list[0];
    ElementHeader* red = flag->next_list[0];
    ElementHeader* white = red->next_list[0];
    const int rounds = std::max(1, b.rounds / b.cycles);
    const int clicks = b.clicks / b.cycles;
    SoakTotals totals;
    std::vector<Sample> samples;
    samples.reserve(b.cycles);
    long long index = 0;
    int draws = 0;
    uint32_t drawn[3] = {};  // per variable, a bit for each special value drawn
    for (int cycle = 0; cycle < b.cycles; ++cycle) {
        ASSERT_TRUE(host.install(*gauge).ok());
        ASSERT_TRUE(host.initialize(*gauge).ok());
        for (int r = 0; r < rounds; ++r, ++index) {
            // Every triple of special values comes round in turn.
            const double v61 = special_values[index % special_count];
            const double v63 = special_values[(index / special_count) % special_count];
            const double v1 = special_values[(index / (special_count * special_count) + index) % special_count];
            host.set_variable(61, v61);
            host.set_variable(63, v63);
            host.set_variable(1, v1);
            if (clicks_at(r, rounds, clicks)) {
                ClickResult result;
                ASSERT_TRUE(host.click(*gauge, 145, 147, &result).ok());
                EXPECT_FALSE(result.hit);  // the gauge has no click area
                totals.clicks++;
            }
            ASSERT_TRUE(host.update(*gauge).ok()) << v61 << " " << v63 << " " << v1;
            if (index % b.airspeed_draw_every == 0) {
                ASSERT_TRUE(host.draw(*gauge).ok()) << v61 << " " << v63 << " " << v1;
                drawn[0] |= 1u << (index % special_count);
                drawn[1] |= 1u << ((index / special_count) % special_count);
                drawn[2] |= 1u << ((index / (special_count * special_count) + index) % special_count);
                draws++;
            }
            for (ElementHeader* needle : {red, white}) {
                const double shown = gauge->elements[needle].shown;
                ASSERT_TRUE(shown >= 0.0 && shown <= 650.0) << shown << " from " << v61 << ", " << v63;
            }
            const double state = gauge->elements[flag].shown;
            ASSERT_TRUE(state == 0.0 || state == 1.0) << state << " from " << v1;
            totals.rounds++;
        }
        host.clear_log();
        ASSERT_TRUE(host.kill(*gauge).ok());
        totals.cycles++;
        samples.push_back(sample());
    }
    report("airspeed", totals);
    printf("airspeed: %d of the rounds drawn\n", draws);
    EXPECT_GE(index, (long long)special_count * special_count) << "not every pair of needle values came round";
    const uint32_t all = (1u << special_count) - 1;
    EXPECT_EQ(drawn[0], all) << "variable 61: not every special value drawn";
    EXPECT_EQ(drawn[1], all) << "variable 63: not every special value drawn";
    EXPECT_EQ(drawn[2], all) << "variable 1: not every special value drawn";
    const Growth g = growth(samples);
    print("airspeed", g);
    expect_flat(g);
}

}  // namespace
