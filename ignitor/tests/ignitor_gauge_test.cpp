// The real ignitor module in the panel host: what each callback asks of the
// host, the interlock, the click, and kill and install keeping the switch.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ignitor_rig.h"
#include "picture_check.h"

using namespace panelhost;
using fixture::u32_at;
using fixture::word;

namespace {

// Drives the built module through the panel host's callbacks and checks what came of it: the
// host's log of service calls, the named variables, the icon's flags and the drawn pixels. The
// fixture only loads the module, so a test body installs it before anything else is asked of it.
// Tests that look at one callback clear the log just before it, so that earlier calls do not
// count. The switch is seen through the icon and moved by clicks, while "pump1_ok" is written
// through the host as another gauge would do it.
class Ignitor : public ::testing::Test, protected IgnitorRig {
protected:
    void SetUp() override { load(); }
};

TEST_F(Ignitor, InstallCallsInOrder) {
    ASSERT_TRUE(host.install(*gauge).ok());
    // The indexes into the log below rely on this exact list, so a mismatch ends the test here.
    // The module also opens its sound before it registers the variable, but that is no host
    // service and leaves no entry.
    ASSERT_EQ(fixture::service_names(host),
              (std::vector<std::string>{"element_list_install", "mouse_list_install", "mouse_list_register",
                                        "register_var_by_name"}));
    const auto& calls = host.calls();
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{word(background), word(gauge->module->handle)}));

    void* image = reinterpret_cast<StaticImageElement*>(background)->image;
    ASSERT_NE(image, nullptr);
    // The test takes the list's address from the logged call and later reads the module's own
    // memory through it. The register call must carry the same address.
    const uint32_t rects = calls[1].args[0];
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{rects, word(gauge->header), word(image) + 4}));
    EXPECT_EQ(calls[2].args, (std::vector<uint32_t>{rects, word(gauge->header)}));

    // The click area: the whole 56 x 94 face, cursor 5, flags 0x20000000.
    const auto* list = reinterpret_cast<const MouseRect*>(rects);
    EXPECT_EQ(list[0].rect_type, MOUSE_GROUP_START);
    EXPECT_EQ(list[1].rect_type, MOUSE_CLICK_AREA);
    EXPECT_EQ(list[1].box_w, 56);
    EXPECT_EQ(list[1].box_h, 94);
    EXPECT_EQ(list[1].cursor, 5);
    EXPECT_EQ(list[1].mouse_flags, 0x20000000u);
    EXPECT_NE(list[1].mouse_callback, nullptr);
    EXPECT_EQ(list[2].rect_type, MOUSE_GROUP_END);
    EXPECT_EQ(list[3].rect_type, MOUSE_LIST_END);
    EXPECT_EQ(list[3].cursor, -1);

    const NamedVariable* pump = host.named("pump1_ok");
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(calls[3].name, "pump1_ok");
    // Address and type code are checked twice: as the module passed them and as the host stored
    // them.
    EXPECT_EQ(calls[3].args[0], word(pump->address));
    EXPECT_EQ(calls[3].args[1], 19u);
    EXPECT_EQ(pump->type_code, 19u);
}

TEST_F(Ignitor, InitializeBindsTheLight) {
    light = 77;
    // The light has to be on offer before initialize, which is when the module looks the name up.
    offer_light();
    ASSERT_TRUE(host.install(*gauge).ok());
    host.clear_log();
    ASSERT_TRUE(host.initialize(*gauge).ok());
    ASSERT_EQ(fixture::service_names(host),
              (std::vector<std::string>{"element_list_initialize", "initialize_var_by_name"}));
    EXPECT_EQ(host.calls()[0].args, (std::vector<uint32_t>{word(background)}));
    EXPECT_EQ(host.calls()[1].name, "ign1_light");
    // The bound ModuleVar now holds the light's address.
    EXPECT_EQ(u32_at(reinterpret_cast<void*>(host.calls()[1].args[0]), 4), word(&light));
}

TEST_F(Ignitor, KillCallsInOrderAndWithdrawsPump) {
    install();
    host.clear_log();
    ASSERT_TRUE(host.kill(*gauge).ok());
    ASSERT_EQ(fixture::service_names(host),
              (std::vector<std::string>{"element_list_kill", "mouse_list_unregister", "unregister_var_by_name"}));
    EXPECT_EQ(host.calls()[0].args, (std::vector<uint32_t>{word(background)}));
    EXPECT_EQ(host.calls()[1].args[1], word(gauge->header));
    EXPECT_EQ(host.calls()[2].name, "pump1_ok");
    // Unregistering removes the name itself, so the lookup finds nothing rather than an old
    // address.
    EXPECT_EQ(host.named("pump1_ok"), nullptr);
}

TEST_F(Ignitor, ForwardingCallbacksPassTheRoot) {
    install();
    // Zero, all ones and a mixed pattern show that the value passes through whole. Clearing the
    // log on each pass keeps the count at one call.
    for (uint32_t value : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        host.clear_log();
        ASSERT_TRUE(host.generate(*gauge, value).ok());
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(host.calls()[0].service, "element_list_generate");
        EXPECT_EQ(host.calls()[0].args, (std::vector<uint32_t>{word(background), value}));
    }
    host.clear_log();
    ASSERT_TRUE(host.query(*gauge).ok());
    ASSERT_TRUE(host.draw(*gauge).ok());
    ASSERT_EQ(fixture::service_names(host), (std::vector<std::string>{"element_list_query", "element_list_plot"}));
    EXPECT_EQ(host.calls()[0].args, (std::vector<uint32_t>{word(background)}));
    EXPECT_EQ(host.calls()[1].args, (std::vector<uint32_t>{word(background)}));
}

TEST_F(Ignitor, ClickTogglesBit30AloneAndReturnsZero) {
    install();
    EXPECT_EQ(icon->image_flags, 0x40004003u);
    icon->image_flags |= 0x00100000;  // a bit of the host's own
    // Odd clicks show IGN and clear bit 30, even ones hide it again: 0x00104003 after click 1,
    // 0x40104003 after click 2. The host's bit 0x00100000 stays throughout.
    for (int i = 1; i <= 5; ++i) {
        click();
        const uint32_t expected = (i % 2 ? 0x00004003u : 0x40004003u) | 0x00100000;
        EXPECT_EQ(icon->image_flags, expected) << "after click " << i;
    }
    // A click outside the face reaches no callback.
    ClickResult outside;
    // The area covers x from 0 to 55, so 56 is the first column outside it, while y 10 is well
    // inside. A miss is still a successful host call, which is why the hit is reported apart.
    ASSERT_TRUE(host.click(*gauge, 56, 10, &outside).ok());
    EXPECT_FALSE(outside.hit);
}

// Every combination of "pump1_ok", switch position and whether anybody offers
// "ign1_light": ten updates each.
TEST_F(Ignitor, InterlockTable) {
    install();
    // Just the value 1 satisfies the interlock; 2 and -1 are there to catch a test for nonzero.
    const int32_t pump_values[] = {0, 1, 2, -1};
    // Unbound first: nothing has ever offered "ign1_light", so var_ptr is null.
    for (bool registered : {false, true}) {
        if (registered) offer_light();
        // Initialize runs again so that the second pass looks the name up anew and binds the light
        // just offered.
        ASSERT_TRUE(host.initialize(*gauge).ok());
        for (bool ign : {false, true}) {
            // The switch keeps its position between passes: the first ends at IGN, so the second
            // starts with a click back to OFF.
            if (at_ign() != ign) click();
            ASSERT_EQ(at_ign(), ign);
            for (int32_t pump : pump_values) {
                ASSERT_TRUE(host.write_named_int("pump1_ok", pump));
                // The module writes 0 or 1 here, so -7 surviving proves that an unbound light was
                // left alone.
                light = -7;
                host.clear_log();
                for (int i = 0; i < 10; ++i) ASSERT_TRUE(host.update(*gauge).ok());

                const bool holds = pump == 1 && ign;
                SCOPED_TRACE("pump1_ok " + std::to_string(pump) + (ign ? ", IGN" : ", OFF") +
                             (registered ? ", light registered" : ", light not registered"));
                EXPECT_EQ(light, registered ? (holds ? 1 : 0) : -7);
                // The key event does not depend on the light: it is sent ten times even when
                // nobody offers "ign1_light".
                ASSERT_EQ(host.key_events().size(), holds ? 10u : 0u);
                for (const KeyEvent& e : host.key_events()) {
                    EXPECT_EQ(e.event, IGNITOR_KEY);
                    EXPECT_EQ(e.parameter, 0u);
                }
                // Each update ends by handing the tree to the host, key event first.
                std::vector<std::string> one = holds ? std::vector<std::string>{"trigger_key_event", "element_list_update"}
                                                     : std::vector<std::string>{"element_list_update"};
                std::vector<std::string> expected;
                // Ten updates give 20 log entries while the interlock holds and 10 otherwise.
                for (int i = 0; i < 10; ++i) expected.insert(expected.end(), one.begin(), one.end());
                EXPECT_EQ(fixture::service_names(host), expected);
            }
        }
    }
}

// Another gauge's write into "ign1_light" lasts only until the next update.
TEST_F(Ignitor, LightIsRewrittenOnEveryUpdate) {
    light = 0;
    offer_light();
    install();
    ASSERT_TRUE(host.write_named_int("pump1_ok", 1));
    click();
    ASSERT_TRUE(host.update(*gauge).ok());
    EXPECT_EQ(light, 1);
    light = 0;
    ASSERT_TRUE(host.update(*gauge).ok());
    EXPECT_EQ(light, 1);
    click();
    // The opposite case: the switch is OFF again, so a foreign 1 has to be put back to 0.
    light = 1;
    ASSERT_TRUE(host.update(*gauge).ok());
    EXPECT_EQ(light, 0);
}

TEST_F(Ignitor, KillAndInstallKeepTheSwitchAndPumpValue) {
    install();
    click();
    ASSERT_TRUE(host.write_named_int("pump1_ok", 1));
    // Kill withdraws the name but resets neither the switch nor the pump value, which live in the
    // module's globals, and the module stays loaded.
    ASSERT_TRUE(host.kill(*gauge).ok());
    EXPECT_EQ(host.named("pump1_ok"), nullptr);
    EXPECT_TRUE(at_ign());

    host.clear_log();
    install();
    EXPECT_TRUE(at_ign());
    int32_t pump = 0;
    // Nobody has written the variable since the second install, so the 1 read here is the value
    // kept in the module.
    ASSERT_TRUE(host.read_named_int("pump1_ok", pump));
    EXPECT_EQ(pump, 1);
    ASSERT_TRUE(host.update(*gauge).ok());
    EXPECT_EQ(host.key_events().size(), 1u);
}

// As on a real panel: a second gauge offers "ign1_light" and writes
// "pump1_ok" (from host variable 900), the ignitor couples the two.
TEST_F(Ignitor, CouplesWithAnotherGaugeOfThePanel) {
    Gauge* partner = fixture::load(host, PARTNER_FIXTURE);
    ASSERT_NE(partner, nullptr);
    // Each name must be registered before the other gauge binds it, so the partner's install and
    // initialize go on either side of the ignitor's.
    ASSERT_TRUE(host.install(*partner).ok());     // registers "ign1_light"
    install();                                    // registers "pump1_ok", binds "ign1_light"
    ASSERT_TRUE(host.initialize(*partner).ok());  // binds "pump1_ok"

    auto partner_light = [&] {
        int32_t v = -1;
        EXPECT_TRUE(host.read_named_int("ign1_light", v));
        return v;
    };
    // The partner goes first so that its new "pump1_ok" is there when the ignitor reads it; the
    // other way round, the light would lag one round behind.
    auto round = [&] {
        ASSERT_TRUE(host.update(*partner).ok());
        ASSERT_TRUE(host.update(*gauge).ok());
    };

    host.set_variable(900, 1);
    round();
    EXPECT_EQ(partner_light(), 0);  // switch still OFF
    click();
    host.clear_log();
    round();
    EXPECT_EQ(partner_light(), 1);
    EXPECT_EQ(host.key_events().size(), 1u);
    // The switch stays at IGN, so the pump value alone releases the interlock.
    host.set_variable(900, 0);
    host.clear_log();
    round();
    EXPECT_EQ(partner_light(), 0);
    EXPECT_TRUE(host.key_events().empty());
}

// The frame shows the IGN picture exactly while the switch is on.
TEST_F(Ignitor, DrawnFrameFollowsTheSwitch) {
    install();
    std::string error;
    auto off = load_bitmap_resource(gauge->module->handle, 4096, error);
    ASSERT_NE(off, nullptr) << error;
    auto ign = load_bitmap_resource(gauge->module->handle, 8192, error);
    ASSERT_NE(ign, nullptr) << error;
    // With equal bitmaps the comparisons below would pass whatever the switch did.
    ASSERT_TRUE(off->picture.rgba != ign->picture.rgba) << "the two bitmaps are one picture";

    auto drawn_as = [&](const Picture& want) {
        EXPECT_TRUE(host.draw(*gauge).ok());
        const Picture& frame = host.frame(*gauge);
        return picture_check::same_pixels(frame.width, frame.height, frame.rgba, want.rgba);
    };
    EXPECT_TRUE(drawn_as(off->picture));
    click();
    // The whole frame is compared, so the icon has to cover the OFF picture completely.
    EXPECT_TRUE(drawn_as(ign->picture));
    click();
    EXPECT_TRUE(drawn_as(off->picture));
}

}  // namespace
