// The real ignitor module in a panel host: what the ignitor's gauge, sound
// path and fault tests and the soak drive. IgnitorRig takes whatever
// dsound.dll the process binds; FakeDsoundIgnitorRig insists on the fake and
// counts the module's LocalAlloc and LocalFree.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "fake_dsound_checks.h"
#include "fixture_support.h"
#include "local_account_checks.h"
#include "wave_parts.h"

struct IgnitorRig {
    static constexpr uint32_t IGNITOR_KEY = 0x101BF;

    panelhost::PanelHost host;
    panelhost::Gauge* gauge = nullptr;
    HMODULE module = nullptr;
    ElementHeader* background = nullptr;
    ElementHeader* icon = nullptr;  // the switch
    int32_t light = -7;             // "ign1_light", once offer_light() has offered it

    void load() {
        gauge = fixture::load(host, IGNITOR_MODULE);
        ASSERT_NE(gauge, nullptr);
        module = static_cast<HMODULE>(gauge->module->handle);
        background = gauge->header->element_list[0];
        ASSERT_NE(background->next_list, nullptr);
        icon = background->next_list[0];
        ASSERT_NE(icon, nullptr);
    }

    // Offers "ign1_light" as another gauge of the panel would.
    void offer_light() { host.register_named("ign1_light", &light); }

    bool at_ign() const { return (icon->image_flags & IMAGE_HIDDEN) == 0; }

    // Install and initialize.
    void install() {
        ASSERT_TRUE(host.install(*gauge).ok());
        ASSERT_TRUE(host.initialize(*gauge).ok());
    }

    void kill() { ASSERT_TRUE(host.kill(*gauge).ok()); }

    // One click on the face: the switch must go over whatever the sound did.
    void click() {
        const bool was_ign = at_ign();
        panelhost::ClickResult result;
        ASSERT_TRUE(host.click(*gauge, 28, 47, &result).ok());
        ASSERT_TRUE(result.hit);
        EXPECT_EQ(result.result, 0);
        EXPECT_NE(at_ign(), was_ign) << "the click did not toggle the switch";
    }

    // With "pump1_ok" at 1, each update lights "ign1_light" and sends the key
    // event exactly while the switch is at IGN.
    void check_interlock(int updates) {
        ASSERT_TRUE(host.write_named_int("pump1_ok", 1));
        host.clear_log();
        for (int i = 0; i < updates; ++i) {
            light = -7;
            ASSERT_TRUE(host.update(*gauge).ok());
            EXPECT_EQ(light, at_ign() ? 1 : 0);
        }
        const size_t expected = at_ign() ? size_t(updates) : 0;
        ASSERT_EQ(host.key_events().size(), expected);
        for (const auto& e : host.key_events()) EXPECT_EQ(e.event, IGNITOR_KEY);
    }
};

// Beside the fake dsound.dll, with "ign1_light" offered and the click's
// format and samples found in the module's resource.
struct FakeDsoundIgnitorRig : IgnitorRig {
    WaveParts click_wave;

    void load() {
        ASSERT_TRUE(fake_dsound_api().complete()) << "dsound.dll beside the test is not the fake, or not loaded";
        ASSERT_NO_FATAL_FAILURE(IgnitorRig::load());
        ASSERT_EQ(GetModuleHandleA("dsound.dll"), fake_dsound_api().dll);
        ASSERT_TRUE(local_account_attach(module)) << "the module does not import LocalAlloc and LocalFree by name";
        ASSERT_TRUE(find_wave(module, "CLICK", click_wave));
        offer_light();
    }
};
