// The real ignitor in the panel host, beside the fake dsound.dll: its
// DirectSoundCreate import points at the recorder, DirectSound gets exactly
// the calls it gets without the recorder, and the capture sees the click.
#include <windows.h>

#include <gtest/gtest.h>

#include "audio/recording_dsound.h"
#include "audio/sound_mix.h"
#include "fake_dsound_checks.h"
#include "fixture_support.h"
#include "module/import_slots.h"
#include "wave_parts.h"

using namespace panelhost;

namespace {

constexpr const char* GAUGE = "WZT Jet Engine 1 Ignitor";

// What a phase of the gauge's life asks of DirectSound, with the host
// recording or not.
struct Phases {
    DsCalls install, idle_click, busy_click, click_after_the_end, kill;
    bool operator==(const Phases&) const = default;
};

void PrintTo(const Phases& p, std::ostream* os) {
    for (const DsCalls* c : {&p.install, &p.idle_click, &p.busy_click, &p.click_after_the_end, &p.kill}) {
        *os << "{";
        for (auto& [name, n] : *c) *os << name << " " << n << ", ";
        *os << "} ";
    }
}

// With `check`, also what the capture kept, with its history.
Phases run_the_gauge(bool record, bool check) {
    const FakeDsoundApi& fake = fake_dsound_api();
    fake.reset();
    PanelHost host(HostOptions{.record_sound = record});
    if (check) host.sound().keep_history();
    Phases p;
    Gauge* g = fixture::load(host, IGNITOR_MODULE);
    if (!g) return p;
    auto phase = [&](DsCalls& calls, auto&& act) {
        const FakeDsoundStats before = fake.stats();
        act();
        calls = calls_between(before, fake.stats());
    };
    auto click = [&] { EXPECT_TRUE(host.click(*g, 28, 47).ok()); };
    phase(p.install, [&] {
        EXPECT_TRUE(host.install(*g).ok());
        EXPECT_TRUE(host.initialize(*g).ok());
    });
    phase(p.idle_click, click);
    fake.set_status(DSBSTATUS_PLAYING);  // the click still sounds
    host.sound().advance_update(55.5);
    phase(p.busy_click, click);
    fake.set_status(0);
    host.sound().advance_update(55.5);
    phase(p.click_after_the_end, click);
    phase(p.kill, [&] { EXPECT_TRUE(host.kill(*g).ok()); });
    expect_all_released(fake.stats());
    if (check) {
        // What the host kept, read before it goes.
        EXPECT_EQ(host.sound().plays("click"), 2u);
        EXPECT_EQ(host.sound().plays("*"), 2u);
        EXPECT_EQ(host.sound().buffers().size(), 1u) << "one buffer, the click's";
        if (host.sound().buffers().empty()) return p;
        const SoundBufferRecord& b = host.sound().buffers().begin()->second;
        EXPECT_EQ(b.name, "CLICK");
        EXPECT_EQ(b.gauge, GAUGE);
        EXPECT_EQ(b.format.text(), "PCM 22050 Hz 8-bit mono");
        EXPECT_EQ(b.bytes, 438u);
        EXPECT_EQ(b.status_queries, 3u);
        EXPECT_TRUE(b.released);
        WaveParts click_wave;
        EXPECT_TRUE(find_wave(static_cast<HMODULE>(g->module->handle), "CLICK", click_wave));
        std::vector<std::pair<SoundCall, uint32_t>> calls;
        for (const SoundEvent& e : host.sound().events()) {
            calls.push_back({e.call, e.update});
            if (e.call == SoundCall::Contents) {
                const std::vector<uint8_t>& bytes = host.sound().contents(e.value).bytes;
                EXPECT_EQ(bytes, std::vector<uint8_t>(click_wave.samples, click_wave.samples + 438));
            }
        }
        EXPECT_EQ(calls, (std::vector<std::pair<SoundCall, uint32_t>>{
                             {SoundCall::Contents, 0}, {SoundCall::Play, 0}, {SoundCall::Play, 2},
                             {SoundCall::Released, 2}}));
        EXPECT_TRUE(host.sound().notes().empty());
    }
    return p;
}

TEST(IgnitorCapture, DirectSoundGetsTheSameCallsWithTheRecorderInTheWay) {
    ASSERT_TRUE(fake_dsound_api().complete()) << "run beside the fake dsound.dll (WINE_DSOUND=fake)";
    const Phases recorded = run_the_gauge(true, true);
    const Phases alone = run_the_gauge(false, false);
    EXPECT_EQ(recorded, alone);
    EXPECT_EQ(recorded.idle_click, (DsCalls{{"GetStatus", 1}, {"Play", 1}}));
    EXPECT_EQ(recorded.busy_click, (DsCalls{{"GetStatus", 1}}));
}

TEST(IgnitorCapture, TheImportPointsAtTheRecorderOnlyWhileRecording) {
    ASSERT_TRUE(fake_dsound_api().complete()) << "run beside the fake dsound.dll (WINE_DSOUND=fake)";
    const void* fake_create = reinterpret_cast<const void*>(fake_dsound_api().create);
    const void* hook = reinterpret_cast<const void*>(&recording_direct_sound_create);
    for (bool record : {true, false}) {
        SCOPED_TRACE(record ? "recording" : "not recording");
        PanelHost host(HostOptions{.record_sound = record});
        Gauge* g = fixture::load(host, IGNITOR_MODULE);
        ASSERT_NE(g, nullptr);
        const ModuleImage& image = g->module->image;
        EXPECT_EQ(import_slots_holding(image, "DSOUND.DLL", hook).size(), record ? 1u : 0u);
        EXPECT_EQ(import_slots_holding(image, "dsound.dll", fake_create).size(), record ? 0u : 1u);
        // Without a gauge's DirectSound calls the capture sees nothing.
        EXPECT_TRUE(host.sound().buffers().empty());
    }
}

// Without the history the capture holds only what is alive: a long life of
// installs and clicks stays flat.
TEST(IgnitorCapture, WithoutItsHistoryTheCaptureKeepsOnlyWhatIsAlive) {
    ASSERT_TRUE(fake_dsound_api().complete());
    fake_dsound_api().reset();
    PanelHost host;
    Gauge* g = fixture::load_installed(host, IGNITOR_MODULE);
    ASSERT_NE(g, nullptr);
    size_t after_first = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(host.click(*g, 28, 47).ok());
        ASSERT_TRUE(host.kill(*g).ok());
        fake_dsound_api().reset();  // the fake hands out a few devices between resets
        ASSERT_TRUE(host.install(*g).ok());
        if (cycle == 20) after_first = host.sound().memory_bytes();
    }
    EXPECT_EQ(host.sound().plays("CLICK"), 200u);
    EXPECT_EQ(host.sound().buffers().size(), 1u);
    EXPECT_EQ(host.sound().memory_bytes(), after_first);
}

// A live session of 10 minutes at 18 updates a second, the rocker clicked
// every second, kept whole for a mix (--serve --sound), on the host's own
// device: what the capture holds stays within its bound, and the mix of it
// holds every click.
TEST(IgnitorCapture, ATenMinuteSessionKeepsItsHistoryWithinItsBound) {
    ASSERT_TRUE(fake_dsound_api().complete());
    const FakeDsoundApi& fake = fake_dsound_api();
    fake.reset();
    ASSERT_TRUE(fake.fail("DirectSoundCreate", -1));  // a machine with no sound device
    PanelHost host(HostOptions{.own_sound_device = true});
    host.sound().keep_history();
    Gauge* g = fixture::load_installed(host, IGNITOR_MODULE);
    ASSERT_NE(g, nullptr);
    constexpr int RATE = 18, SECONDS = 600;
    for (int u = 0; u < RATE * SECONDS; ++u) {
        if (u % RATE == 0) { ASSERT_TRUE(host.click(*g, 28, 47).ok()); }
        ASSERT_TRUE(host.update(*g).ok());
        host.sound().advance_update(1000.0 / RATE);
    }
    ASSERT_TRUE(host.kill(*g).ok());
    fake.fail("DirectSoundCreate", 0);
    const SoundCapture& sound = host.sound();
    EXPECT_EQ(sound.plays("CLICK"), uint64_t(SECONDS));
    printf("a 10-minute session, %d clicks: the capture holds %zu bytes\n", SECONDS, sound.memory_bytes());
    EXPECT_LT(sound.memory_bytes(), size_t(128) << 10);

    SoundMix mix(sound, sound.now_ms());
    EXPECT_EQ(mix.frames(), uint64_t(SECONDS) * MIX_RATE);
    std::vector<int16_t> block(MIX_RATE * MIX_CHANNELS);
    int clicks = 0;
    while (size_t n = mix.render(block.data(), MIX_RATE)) {
        int16_t peak = 0;
        for (size_t i = 0; i < n * MIX_CHANNELS; ++i) peak = std::max<int16_t>(peak, int16_t(abs(block[i])));
        clicks += peak > 30000;  // the click's transient reaches both ends
    }
    EXPECT_EQ(clicks, SECONDS) << "a click in each second of the mix";
}

}  // namespace
