// examples/panel.cfg with the real gauges: the airspeed indicator at twice
// its size, the ignitor and the pump gauge at their own. The scaled needle
// must still land on the scaled dial's marks, and clicks at the switches'
// panel positions must work the interlock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dial_measure.h"
#include "fixture_support.h"
#include "base/wine_path.h"
#include "panel/panel.h"

using namespace panelhost;

namespace {

constexpr uint32_t IGNITOR_KEY_EVENT = 0x101BF;

class ExamplePanel : public ::testing::Test {
protected:
    void SetUp() override {
        // Joined so, not as string + literal, of which GCC 12 warns falsely.
        const std::string config = join_path(EXAMPLES_DIR, "panel.cfg");
        Result s = panel.open({.config = config,
                               .gauge_folders = {PUMP_PANEL_DIR},
                               .dist_folder = DIST_DIR});
        ASSERT_TRUE(s.ok()) << s.error;
        ASSERT_EQ(panel.gauges().size(), 3u);
        airspeed = &panel.gauges()[0];
        ignitor = &panel.gauges()[1];
        pump = &panel.gauges()[2];
        ASSERT_EQ(airspeed->gauge->name, "KVR_Q11.Asi");
        ASSERT_EQ(ignitor->gauge->name, "WZT Jet Engine 1 Ignitor");
        ASSERT_EQ(pump->gauge->name, "Engine 1 Fuel Pump");
        panel.set_variable(1, 1.0);  // power on: no flag over the marks
    }

    Picture step() {
        Result s = panel.step();
        EXPECT_TRUE(s.ok()) << s.error;
        return panel.picture();
    }

    int32_t named(const char* name) {
        int32_t v = -1;
        EXPECT_TRUE(panel.host().read_named_int(name, v)) << name;
        return v;
    }

    size_t key_events(uint32_t event) {
        size_t n = 0;
        for (const KeyEvent& k : panel.host().key_events()) n += k.event == event;
        return n;
    }

    Panel panel;
    const PlacedGauge *airspeed = nullptr, *ignitor = nullptr, *pump = nullptr;
};

TEST_F(ExamplePanel, AirspeedAtTwiceItsSizeAndTheSwitchesAtTheirOwn) {
    EXPECT_EQ(airspeed->rect.width, 2 * airspeed->own_width);
    EXPECT_EQ(airspeed->rect.height, 2 * airspeed->own_height);
    EXPECT_EQ(airspeed->own_width, 292);
    EXPECT_EQ(airspeed->own_height, 296);
    for (const PlacedGauge* g : {ignitor, pump}) {
        EXPECT_EQ(g->rect.width, g->own_width);
        EXPECT_EQ(g->rect.height, g->own_height);
    }
    EXPECT_EQ(ignitor->own_width, 56);
    EXPECT_EQ(ignitor->own_height, 94);
}

// Each icon's images as the host found them in its module, by bitmap id (0:
// none): consecutive ids where the module has them, else the module's next
// unnamed bitmap of image 0's size, as the airspeed's blank flag (8198) is
// for its OFF flag's state 1. The ignitor's rocker has no value and no
// second bitmap. None of the project's modules warns of anything.
TEST_F(ExamplePanel, EachIconShowsTheBitmapsItsModuleHoldsForItsStates) {
    const struct {
        const PlacedGauge* const* gauge;
        uint32_t icon;
        std::vector<uint32_t> images;
    } cases[] = {
        {&airspeed, 8195, {8195, 8198}},
        {&ignitor, 8192, {8192, 0}},
        {&pump, 8192, {8192, 8193}},
        {&pump, 8194, {8194, 8195}},
    };
    for (const auto& c : cases) {
        const Gauge& gauge = *(*c.gauge)->gauge;
        SCOPED_TRACE(gauge.name + " icon " + std::to_string(c.icon));
        const ElementHeader* icon = find_element(gauge, c.icon);
        ASSERT_NE(icon, nullptr);
        ASSERT_EQ(icon->element_type, uint32_t(ELEMENT_ICON));
        std::vector<uint32_t> found;
        for (const auto& image : gauge.elements.at(icon).images) found.push_back(image ? image->record.resource_id : 0);
        EXPECT_EQ(found, c.images);
    }
    for (const PlacedGauge& g : panel.gauges()) EXPECT_EQ(g.gauge->warnings, std::vector<std::string>()) << g.gauge->name;
}

// The white needle at 250 knots, measured as the airspeed geometry test
// measures the gauge alone, about the centre's scaled place in the window.
TEST_F(ExamplePanel, ScaledNeedleLandsOnTheScaledMark) {
    ElementHeader* dial_element = airspeed->gauge->header->element_list[0];
    ElementHeader* flag = dial_element->next_list[0];
    ElementHeader* red = flag->next_list[0];
    ElementHeader* white = red->next_list[0];
    const double scale = double(airspeed->rect.width) / airspeed->own_width;
    const dial::DialView view{.cx = airspeed->rect.x + 145.5 * scale, .cy = airspeed->rect.y + 147.5 * scale,
                              .scale = scale};

    red->image_flags |= IMAGE_HIDDEN;
    white->image_flags |= IMAGE_HIDDEN;
    const Picture dial_only = step();
    white->image_flags &= ~IMAGE_HIDDEN;

    for (double knots : {250.0, 0.0, 650.0}) {
        SCOPED_TRACE(std::to_string(knots) + " knots");
        panel.set_variable(61, knots);
        const Picture with = step();
        double angle = 0, radius = 0;
        // The resizer's faint ringing a few pixels past the tip is not the
        // needle; a white tip over the white 0 mark still differs by more.
        dial::needle_tip(with, dial_only, view, 8, angle, radius);
        ASSERT_GT(radius, 0) << "needle not drawn";
        int found = 0;
        // The airspeed's marks: half a degree a knot, 119 to 126 pixels out.
        const double mark = dial::mark_angle(dial_only, view, knots / 2.0, 119, 126, found);
        std::printf("white needle at %3.0f knots, %.0fx: tip %6.2f deg at %5.1f px, mark %6.2f deg (%d px)\n", knots,
                    scale, angle, radius, mark, found);
        EXPECT_GT(found, 3 * scale * scale) << "no mark found";
        EXPECT_NEAR(radius, 120.0 * scale, 2.5 * scale);
        EXPECT_NEAR(dial::angle_between(angle, mark), 0.0, 1.0) << "tip at " << angle << " degrees";
    }
}

TEST_F(ExamplePanel, ClicksAtTheSwitchesPanelPositionsWorkTheInterlock) {
    std::string error;
    auto ign_art = load_bitmap_resource(ignitor->gauge->module->handle, 8192, error);
    ASSERT_NE(ign_art, nullptr) << error;
    // At its own size the ignitor's pixels are the bitmap's, one for one.
    auto shows_ign = [&](const Picture& window) {
        int same = 0, total = 0;
        for (int y = 0; y < ign_art->picture.height; ++y)
            for (int x = 0; x < ign_art->picture.width; ++x) {
                if (!ign_art->picture.opaque(x, y)) continue;
                ++total;
                same += window.pixel(ignitor->rect.x + x, ignitor->rect.y + y) == ign_art->picture.pixel(x, y);
            }
        return same == total;
    };
    // The pump gauge's light, lit amber or dark, at its middle.
    auto light_lit = [&](const Picture& window) {
        const uint32_t px = window.pixel(pump->rect.x + 56 + 26, pump->rect.y + 32 + 26);
        return (px >> 24) > 200 && ((px >> 16) & 0xFF) > 140;
    };
    auto click = [&](const PlacedGauge* g, int gx, int gy) {
        PanelClick c;
        Result s = panel.click(g->rect.x + gx, g->rect.y + gy, &c);
        ASSERT_TRUE(s.ok()) << s.error;
        ASSERT_EQ(c.gauge, g);
        EXPECT_TRUE(c.result.hit);
        EXPECT_EQ(c.gauge_x, gx);
        EXPECT_EQ(c.gauge_y, gy);
    };

    Picture p = step();
    EXPECT_FALSE(shows_ign(p));
    EXPECT_EQ(named("pump1_ok"), 0);
    EXPECT_EQ(named("ign1_light"), 0);

    click(ignitor, 28, 47);  // the rocker's middle
    p = step();
    EXPECT_TRUE(shows_ign(p));
    EXPECT_EQ(named("ign1_light"), 0) << "pump1_ok is still 0";
    EXPECT_EQ(key_events(IGNITOR_KEY_EVENT), 0u);
    EXPECT_FALSE(light_lit(p));

    click(pump, 10 + 17, 24 + 28);  // the pump switch, written through the ignitor's "pump1_ok"
    EXPECT_EQ(named("pump1_ok"), 1);
    panel.host().clear_log();
    p = step();
    EXPECT_EQ(named("ign1_light"), 1);
    EXPECT_EQ(key_events(IGNITOR_KEY_EVENT), 1u);
    EXPECT_TRUE(light_lit(p));
    step();
    EXPECT_EQ(key_events(IGNITOR_KEY_EVENT), 2u) << "one key event every update";

    // A click on the light is no click on the switch.
    PanelClick on_light;
    ASSERT_TRUE(panel.click(pump->rect.x + 70, pump->rect.y + 50, &on_light).ok());
    EXPECT_EQ(on_light.gauge, nullptr);
    EXPECT_EQ(on_light.under, pump);
    EXPECT_EQ(named("pump1_ok"), 1);

    click(ignitor, 5, 90);  // anywhere on the face: back to OFF
    panel.host().clear_log();
    p = step();
    EXPECT_FALSE(shows_ign(p));
    EXPECT_EQ(named("ign1_light"), 0);
    EXPECT_EQ(key_events(IGNITOR_KEY_EVENT), 0u);
    EXPECT_FALSE(light_lit(p));

    const PanelState state = panel.state();
    ASSERT_EQ(state.variables.size(), 3u);  // what the airspeed gauge's needles and flag read
    EXPECT_EQ(state.variables[0].id, 1u);
    EXPECT_EQ(state.variables[1].id, 61u);
    EXPECT_EQ(state.variables[2].id, 63u);
    EXPECT_EQ(state.variables[0].value, 1.0);
    ASSERT_EQ(state.named.size(), 2u);
    EXPECT_EQ(state.named[0].name, "ign1_light");
    EXPECT_EQ(state.named[1].name, "pump1_ok");
    EXPECT_EQ(state.named[1].value, 1);
    EXPECT_TRUE(state.key_events.empty());
    ASSERT_EQ(state.gauges.size(), 3u);
    EXPECT_EQ(state.gauges[0], airspeed);
}

}  // namespace
