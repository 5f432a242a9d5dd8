// @NAME@ run by the panel host: a click on the switch flips the named
// variable, the switch and the light show it, a value another gauge writes
// shows too, and the variable reads back through the host while the gauge is
// installed. Sizes and places come from @NAME@.h, as the records' and the
// art's do.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "@NAME@.h"
#include "fixture_support.h"

using namespace panelhost;

namespace {

class Switch : public ::testing::Test {
protected:
    void SetUp() override {
        gauge = fixture::load_installed(host, GAUGE_MODULE_FILE);
        ASSERT_NE(gauge, nullptr);
        EXPECT_TRUE(gauge->warnings.empty()) << gauge->warnings[0];
        for (uint32_t id : {8192, 8193, 8194, 8195}) {
            std::string error;
            pictures[id - 8192] = load_bitmap_resource(gauge->module->handle, id, error);
            ASSERT_NE(pictures[id - 8192], nullptr) << error;
        }
    }

    // The variable as the host reads it; fails the test when it is not offered.
    int32_t variable() {
        int32_t value = -1;
        EXPECT_TRUE(host.read_named_int(SWITCH_VAR, value)) << SWITCH_VAR << " is not offered";
        return value;
    }

    bool click(int32_t x, int32_t y) {
        ClickResult result;
        EXPECT_TRUE(host.click(*gauge, x, y, &result).ok());
        return result.hit;
    }

    // Whether every opaque pixel of `picture` shows at `at` in the frame.
    static bool shows(const Picture& frame, const Picture& picture, PanelPoint at) {
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.opaque(x, y) && frame.pixel(at.x + x, at.y + y) != picture.pixel(x, y)) return false;
        return true;
    }

    // The switch and the light are both drawn on, or both off.
    void expect_drawn(bool on) {
        ASSERT_TRUE(host.update(*gauge).ok());
        ASSERT_TRUE(host.draw(*gauge).ok());
        const Picture& frame = host.frame(*gauge);
        EXPECT_TRUE(shows(frame, switch_picture(on), SWITCH_AT)) << "the switch is not drawn " << (on ? "on" : "off");
        EXPECT_FALSE(shows(frame, switch_picture(!on), SWITCH_AT)) << "the switch is drawn " << (on ? "off" : "on");
        EXPECT_TRUE(shows(frame, light_picture(on), LIGHT_AT)) << "the light is not drawn " << (on ? "lit" : "dark");
        EXPECT_FALSE(shows(frame, light_picture(!on), LIGHT_AT)) << "the light is drawn " << (on ? "dark" : "lit");
    }

    const Picture& switch_picture(bool on) const { return pictures[on ? 1 : 0]->picture; }
    const Picture& light_picture(bool lit) const { return pictures[lit ? 3 : 2]->picture; }

    PanelHost host;
    Gauge* gauge = nullptr;
    std::unique_ptr<LoadedImage> pictures[4];  // switch off, on; light dark, lit
};

constexpr int32_t MIDDLE_X = SWITCH_AT.x + SWITCH_WIDTH / 2, MIDDLE_Y = SWITCH_AT.y + SWITCH_HEIGHT / 2;

TEST_F(Switch, OffersItsVariableOfFourBytes) {
    const NamedVariable* offered = host.named(SWITCH_VAR);
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->type_code, 19u);
    EXPECT_EQ(variable(), 0);
}

TEST_F(Switch, AClickFlipsTheVariableAndThePicturesFollow) {
    expect_drawn(false);
    ASSERT_TRUE(click(MIDDLE_X, MIDDLE_Y));
    EXPECT_EQ(variable(), 1);
    expect_drawn(true);
    ASSERT_TRUE(click(MIDDLE_X, MIDDLE_Y));
    EXPECT_EQ(variable(), 0);
    expect_drawn(false);
}

// The pictures the art drew have the sizes the records place them at: the
// click area is the switch's picture, the frame the plate's.
TEST_F(Switch, TheArtHasTheHeadersSizes) {
    for (bool on : {false, true}) {
        EXPECT_EQ(switch_picture(on).width, SWITCH_WIDTH);
        EXPECT_EQ(switch_picture(on).height, SWITCH_HEIGHT);
        EXPECT_EQ(light_picture(on).width, LIGHT_SIZE);
        EXPECT_EQ(light_picture(on).height, LIGHT_SIZE);
    }
    ASSERT_TRUE(host.draw(*gauge).ok());
    EXPECT_EQ(host.frame(*gauge).width, PLATE_WIDTH);
    EXPECT_EQ(host.frame(*gauge).height, PLATE_HEIGHT);
}

// Every corner pixel of the switch flips it; a pixel beyond each edge, and
// the light, do not.
TEST_F(Switch, TheClickAreaIsTheSwitch) {
    const int32_t left = SWITCH_AT.x, top = SWITCH_AT.y;
    const int32_t right = left + SWITCH_WIDTH - 1, bottom = top + SWITCH_HEIGHT - 1;
    const struct {
        int32_t x, y;
        bool flips;
    } points[] = {
        {left, top, true},       {right, top, true},       {left, bottom, true},
        {right, bottom, true},   {left - 1, MIDDLE_Y, false}, {right + 1, MIDDLE_Y, false},
        {MIDDLE_X, top - 1, false}, {MIDDLE_X, bottom + 1, false},
        {LIGHT_AT.x + LIGHT_SIZE / 2, LIGHT_AT.y + LIGHT_SIZE / 2, false},
    };
    int32_t expected = 0;
    for (const auto& p : points) {
        SCOPED_TRACE("click " + std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(click(p.x, p.y), p.flips);
        if (p.flips) expected = 1 - expected;
        EXPECT_EQ(variable(), expected);
    }
}

// What another gauge writes through the host shows, any value but 0 as on,
// and a click turns it off.
TEST_F(Switch, AValueWrittenByAnotherGaugeShows) {
    ASSERT_TRUE(host.write_named_int(SWITCH_VAR, 7));
    expect_drawn(true);
    ASSERT_TRUE(click(MIDDLE_X, MIDDLE_Y));
    EXPECT_EQ(variable(), 0);
    expect_drawn(false);
    ASSERT_TRUE(host.write_named_int(SWITCH_VAR, -1));
    expect_drawn(true);
}

// Kill withdraws the variable, so no gauge writes into a module that may be
// unloaded next; install offers it again.
TEST_F(Switch, KillWithdrawsTheVariable) {
    ASSERT_TRUE(host.kill(*gauge).ok());
    EXPECT_EQ(host.named(SWITCH_VAR), nullptr);
    ASSERT_TRUE(host.install(*gauge).ok());
    EXPECT_NE(host.named(SWITCH_VAR), nullptr);
}

}  // namespace
