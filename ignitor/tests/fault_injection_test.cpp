// Every call the ignitor's sound makes into DirectSound, and its one
// allocation, failing at each of its calls in turn at install, at a click, at
// a click on a lost buffer and at kill: the module carries on, the switch
// still toggles, the interlock still works, and everything handed out is
// released exactly once. Then the same over many kill and install cycles.
#include "ignitor_rig.h"

#include <dsound.h>

#include <algorithm>

namespace {

enum Phase { AT_INSTALL, AT_CLICK, AT_LOST_CLICK, AT_KILL, PHASES };
const char* const phase_names[PHASES] = {"AtInstall", "AtClick", "AtLostClick", "AtKill"};

// One failable call, and how many times the module makes it in each phase.
struct Fault {
    const char* label;
    const char* call;  // a fake method, or "LocalAlloc"
    int32_t hr;        // 0: the call's usual error
    int calls[PHASES];
};

const Fault faults[] = {
    {"DirectSoundCreate", "DirectSoundCreate", 0, {1, 0, 0, 0}},
    {"SetCooperativeLevel", "SetCooperativeLevel", 0, {1, 0, 0, 0}},
    {"CreateSoundBuffer", "CreateSoundBuffer", 0, {1, 0, 0, 0}},
    {"DuplicateSoundBuffer", "DuplicateSoundBuffer", 0, {0, 0, 0, 0}},
    {"QueryInterface", "QueryInterface", 0, {1, 0, 0, 0}},
    // Succeeds in the COM sense and hands out the interface, but is not S_OK.
    {"QueryInterfaceSFalse", "QueryInterface", S_FALSE, {1, 0, 0, 0}},
    {"GetStatus", "GetStatus", 0, {0, 1, 1, 0}},
    {"Lock", "Lock", 0, {1, 0, 1, 0}},
    {"LockBufferLost", "Lock", DSERR_BUFFERLOST, {1, 0, 1, 0}},
    {"Unlock", "Unlock", 0, {1, 0, 1, 0}},
    {"Play", "Play", 0, {0, 1, 1, 0}},
    {"Stop", "Stop", 0, {0, 0, 0, 0}},
    {"SetCurrentPosition", "SetCurrentPosition", 0, {0, 0, 0, 0}},
    {"Restore", "Restore", 0, {0, 0, 1, 0}},
    {"RestoreBufferLost", "Restore", DSERR_BUFFERLOST, {0, 0, 1, 0}},
    {"SetPan", "SetPan", 0, {0, 0, 0, 0}},
    {"SetVolume", "SetVolume", 0, {0, 0, 0, 0}},
    {"SetFrequency", "SetFrequency", 0, {0, 0, 0, 0}},
    {"LocalAlloc", "LocalAlloc", 0, {1, 0, 0, 0}},
};

const FakeDsoundApi& fake() { return fake_dsound_api(); }

bool is_local_alloc(const Fault& f) { return strcmp(f.call, "LocalAlloc") == 0; }

void arm(const Fault& f, int nth) {
    if (is_local_alloc(f)) {
        local_account_fail(nth);
    } else if (f.hr) {
        ASSERT_TRUE(fake().fail_hr(f.call, nth, f.hr)) << f.call;
    } else {
        ASSERT_TRUE(fake().fail(f.call, nth)) << f.call;
    }
}

int injected() { return fake().stats().failures_injected + local_account().refused; }

void clear_playing(int id) { fake().set_buffer_status(id, fake().buffer(id).status & ~DWORD(DSBSTATUS_PLAYING)); }

// A gauge's life with the failure armed for one phase only: install, a click,
// a click on a lost buffer and a retry, kill, then a clean second install and
// kill. Returns how many failures were injected.
int run_lifetime(const Fault& fault, Phase phase, int nth) {
    fake().reset();
    FakeDsoundIgnitorRig rig;
    rig.load();
    if (testing::Test::HasFatalFailure()) return 0;
    int fired = 0;
    auto armed = [&](Phase p, auto&& step) {
        if (p != phase) return step();
        const int before = injected();
        arm(fault, nth);
        step();
        arm(fault, 0);
        fired += injected() - before;
    };

    armed(AT_INSTALL, [&] { rig.install(); });
    // An open device gets its one set even when the buffer in it failed.
    const bool has_device = fake().stats().live_devices == 1;
    const bool has_buffer = fake().stats().live_buffers == 1;
    EXPECT_EQ(local_account().live, has_device && !local_account().refused ? 1 : 0);
    EXPECT_TRUE(!has_buffer || local_account().live == 1) << "a buffer without a set to hold it";

    armed(AT_CLICK, [&] { rig.click(); });
    rig.check_interlock(3);

    fake().set_status(DSBSTATUS_BUFFERLOST);
    armed(AT_LOST_CLICK, [&] { rig.click(); });
    rig.check_interlock(2);
    // Whatever went wrong at the last click, the next one plays.
    if (has_buffer) {
        clear_playing(0);
        const uint32_t plays = fake().buffer(0).plays;
        rig.click();
        EXPECT_EQ(fake().buffer(0).plays, plays + 1) << "the retry after the failed click did not play";
    }
    rig.check_interlock(2);

    armed(AT_KILL, [&] { rig.kill(); });
    expect_all_released(fake().stats());
    expect_memory_returned();

    // The next install starts clean and the switch is where it was.
    const bool ign = rig.at_ign();
    rig.install();
    EXPECT_EQ(rig.at_ign(), ign);
    EXPECT_EQ(fake().stats().live_buffers, 1);
    rig.click();
    EXPECT_EQ(fake().stats().last_play_buffer, fake().buffer_count() - 1) << "the second install's buffer did not play";
    rig.check_interlock(2);
    rig.kill();
    expect_all_released(fake().stats());
    expect_memory_returned();
    return fired;
}

struct FaultCase {
    const Fault* fault;
    Phase phase;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault->label << " " << phase_names[c.phase]; }

class FaultInjection : public testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake().complete()) << "run with WINE_DSOUND=fake (tools/wine-env.sh) and the fake beside the test";
    }
};

TEST_P(FaultInjection, ModuleCarriesOnAndReleasesEverything) {
    const Fault& fault = *GetParam().fault;
    const Phase phase = GetParam().phase;
    const int expected = fault.calls[phase];
    // Kill makes no failable call; arming every one of its calls to fail
    // shows that nothing at kill depends on one succeeding.
    if (phase == AT_KILL) {
        EXPECT_EQ(run_lifetime(fault, phase, -1), 0);
        return;
    }
    int reached = 0;
    for (int nth = 1; nth <= expected + 1; ++nth) {
        SCOPED_TRACE(testing::Message() << fault.label << " failing at its call " << nth << " " << phase_names[phase]);
        const int fired = run_lifetime(fault, phase, nth);
        if (HasFatalFailure()) return;
        if (!fired) break;
        EXPECT_EQ(fired, 1);
        reached = nth;
    }
    EXPECT_EQ(reached, expected) << "calls of " << fault.call << " " << phase_names[phase];
}

std::vector<FaultCase> all_cases() {
    std::vector<FaultCase> cases;
    for (const Fault& f : faults)
        for (int p = 0; p < PHASES; ++p) cases.push_back({&f, Phase(p)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultInjection, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.fault->label) + "_" + phase_names[info.param.phase];
                         });

// One loaded module through many kill and install cycles, each with another
// install or click failure (or none), and the buffer lost between clicks.
TEST(FaultCycles, KillAndInstallCyclesWithFailuresReleaseEverythingEachTime) {
    ASSERT_TRUE(fake().complete());
    fake().reset();
    FakeDsoundIgnitorRig rig;
    rig.load();
    std::vector<std::pair<const Fault*, Phase>> plan = {{nullptr, AT_INSTALL}};
    for (const Fault& f : faults)
        for (Phase p : {AT_INSTALL, AT_CLICK, AT_LOST_CLICK})
            if (f.calls[p]) plan.push_back({&f, p});
    ASSERT_GT(plan.size(), 10u);

    int cycles = 0, allocations = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& [fault, phase] : plan) {
            SCOPED_TRACE(testing::Message() << "cycle " << cycles << ": " << (fault ? fault->label : "no failure")
                                            << " " << phase_names[phase]);
            // The fake's device ids run out after a few devices; nothing is
            // live between cycles, so it can start afresh.
            fake().reset();
            const bool ign = rig.at_ign();
            if (fault && phase == AT_INSTALL) arm(*fault, 1);
            rig.install();
            if (fault && phase == AT_INSTALL) arm(*fault, 0);
            EXPECT_EQ(rig.at_ign(), ign);

            fake().set_status(0);
            if (fault && phase == AT_CLICK) arm(*fault, 1);
            rig.click();
            if (fault && phase == AT_CLICK) arm(*fault, 0);
            rig.check_interlock(2);

            fake().set_status(DSBSTATUS_BUFFERLOST);
            if (fault && phase == AT_LOST_CLICK) arm(*fault, 1);
            rig.click();
            if (fault && phase == AT_LOST_CLICK) arm(*fault, 0);
            rig.check_interlock(2);
            if (cycles % 2) rig.click();  // leave the switch at IGN every other cycle
            rig.check_interlock(1);

            rig.kill();
            expect_all_released(fake().stats());
            EXPECT_EQ(local_account().live, 0);
            if (HasFailure()) return;
            cycles++;
        }
    }
    allocations = local_account().allocations;
    expect_memory_returned();
    // Every cycle but those whose install failed made its one set.
    EXPECT_GT(allocations, cycles / 2);
    printf("%d kill/install cycles, %d buffer sets allocated and freed\n", cycles, allocations);
}

}  // namespace
