// What the host draws for the frame fixture: tree order, see-through black,
// hidden elements, icon states and needle placement, and frames kept from
// plot to plot alike with frames drawn from clear.
#include <math.h>

#include <gtest/gtest.h>

#include "fixture_support.h"

using namespace panelhost;
using namespace fixture;

namespace {

std::string hex(uint32_t c) {
    char text[16];
    snprintf(text, sizeof text, "%08X", unsigned(c));
    return text;
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        gauge = load_installed(host, FRAME_FIXTURE);
        ASSERT_NE(gauge, nullptr);
        background = find_element(*gauge, BACKGROUND_ID);
        icon = find_element(*gauge, ICON_ID);
        needle = find_element(*gauge, NEEDLE_ID);
        ASSERT_EQ(gauge_elements(*gauge), (std::vector<ElementHeader*>{background, icon, needle}));
        ASSERT_EQ(background, gauge->root);
        ASSERT_EQ(needle, icon->next_list[0]);
    }

    // Update and draw with the icon at `icon_value` and the needle at `needle_value`.
    const Picture& draw(double icon_value, double needle_value) {
        host.set_variable(ICON_VAR, icon_value);
        host.set_variable(NEEDLE_VAR, needle_value);
        Result s = host.update(*gauge);
        EXPECT_TRUE(s.ok()) << s.error;
        s = host.draw(*gauge);
        EXPECT_TRUE(s.ok()) << s.error;
        return host.frame(*gauge);
    }

    PanelHost host;
    Gauge* gauge = nullptr;
    ElementHeader* background = nullptr;
    ElementHeader* icon = nullptr;
    ElementHeader* needle = nullptr;
};

// Needle value 30 points straight up, away from every probe below.
constexpr double NEEDLE_UP = 30;

TEST_F(Drawing, FrameIsTheBackgroundsSizeAndChildrenLieOverParents) {
    const Picture& f = draw(0, 60);  // needle pointing right, across the icon
    ASSERT_EQ(f.width, WIDTH);
    ASSERT_EQ(f.height, HEIGHT);
    EXPECT_EQ(hex(f.pixel(50, 40)), hex(GREY));   // background alone
    EXPECT_EQ(hex(f.pixel(29, 19)), hex(RED));    // icon over the background
    EXPECT_EQ(hex(f.pixel(40, 24)), hex(WHITE));  // needle over the icon
    EXPECT_EQ(hex(f.pixel(48, 24)), hex(WHITE));  // and over the background beyond it
}

TEST_F(Drawing, PureBlackIsSeeThrough) {
    const Picture& f = draw(0, NEEDLE_UP);
    // The background's black corner shows what is under it: nothing.
    EXPECT_EQ(f.pixel(0, 0), NOTHING);
    EXPECT_EQ(f.pixel(7, 7), NOTHING);
    EXPECT_EQ(hex(f.pixel(8, 7)), hex(GREY));
    // The icon's black middle (image 6..9, frame 34..37 x 24..27) shows the background.
    EXPECT_EQ(hex(f.pixel(35, 26)), hex(GREY));
    EXPECT_EQ(hex(f.pixel(37, 27)), hex(GREY));
    EXPECT_EQ(hex(f.pixel(38, 27)), hex(RED));
}

TEST_F(Drawing, StaticImagesAndIconsArePlacedAtPositionMinusImageOffset) {
    const Picture& f = draw(1, NEEDLE_UP);
    // The green icon covers 28..43 x 18..33 exactly.
    EXPECT_EQ(hex(f.pixel(ICON_LEFT, ICON_TOP)), hex(GREEN));
    EXPECT_EQ(hex(f.pixel(ICON_LEFT + 15, ICON_TOP + 15)), hex(GREEN));
    EXPECT_EQ(hex(f.pixel(ICON_LEFT - 1, ICON_TOP)), hex(GREY));
    EXPECT_EQ(hex(f.pixel(ICON_LEFT, ICON_TOP - 1)), hex(GREY));
    EXPECT_EQ(hex(f.pixel(ICON_LEFT + 16, ICON_TOP + 15)), hex(GREY));
    EXPECT_EQ(hex(f.pixel(ICON_LEFT + 15, ICON_TOP + 16)), hex(GREY));
}

TEST_F(Drawing, Bit30HidesOnlyThatElement) {
    const struct {
        const char* name;
        ElementHeader* element;
        uint32_t background_pixel, icon_pixel, needle_pixel;
    } cases[] = {
        {"background", background, NOTHING, RED, WHITE},
        {"icon", icon, GREY, GREY, WHITE},
        {"needle", needle, GREY, RED, RED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElementHeader* e = c.element;
        const uint32_t flags = e->image_flags;
        e->image_flags = flags | IMAGE_HIDDEN;
        const Picture& f = draw(0, 60);
        EXPECT_EQ(hex(f.pixel(50, 40)), hex(c.background_pixel));
        EXPECT_EQ(hex(f.pixel(29, 19)), hex(c.icon_pixel));
        EXPECT_EQ(hex(f.pixel(40, 24)), hex(c.needle_pixel));
        e->image_flags = flags;
        // Other bits alone hide nothing.
        e->image_flags = flags ^ 0x3FFFFFFF;
        const Picture& g = draw(0, 60);
        EXPECT_EQ(hex(g.pixel(29, 19)), hex(RED));
        EXPECT_EQ(hex(g.pixel(40, 24)), hex(WHITE));
        e->image_flags = flags;
    }
}

TEST_F(Drawing, IconStateIsTheRoundedValueAndAMissingImageIsNotDrawn) {
    // Images: 0 red (8200), 1 green (8201), 2 missing (8202), with the
    // icon's image_count made 3 for the install.
    auto* element = reinterpret_cast<IconElement*>(icon);
    ASSERT_TRUE(host.kill(*gauge).ok());
    element->image_count = 3;
    const Result installed = host.install(*gauge);
    element->image_count = 2;
    ASSERT_TRUE(installed.ok()) << installed.error;
    ASSERT_TRUE(host.initialize(*gauge).ok());
    const struct {
        double value;
        uint32_t shown;
    } cases[] = {
        {0.0, RED}, {0.4, RED},  {-0.4, RED},  {0.5, GREEN}, {1.0, GREEN},   {1.49, GREEN},
        {2.0, GREY}, {3.0, GREY}, {-1.0, GREY}, {1e300, GREY}, {NAN, GREY}, {INFINITY, GREY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Picture& f = draw(c.value, NEEDLE_UP);
        EXPECT_EQ(hex(f.pixel(29, 19)), hex(c.shown));
    }
}

TEST_F(Drawing, IconWithoutValueCallbackShowsStateZero) {
    auto* element = reinterpret_cast<IconElement*>(icon);
    const value_callback_fn callback = element->value_callback;
    element->value_callback = nullptr;
    const Picture& f = draw(1, NEEDLE_UP);
    EXPECT_EQ(hex(f.pixel(29, 19)), hex(RED));
    element->value_callback = callback;
}

TEST_F(Drawing, DrawBeforeAnyUpdateStillFeedsTheValueCallbacks) {
    host.set_variable(ICON_VAR, 1);
    ASSERT_TRUE(host.draw(*gauge).ok());
    EXPECT_EQ(hex(host.frame(*gauge).pixel(29, 19)), hex(GREEN));
}

// The needle's tip pixel is the only yellow one: find where it landed.
struct Landing {
    int count = 0;
    double x = 0, y = 0;
};

Landing yellow_pixels(const Picture& f) {
    Landing l;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.pixel(x, y) == YELLOW) {
                ++l.count;
                l.x += x;
                l.y += y;
            }
    if (l.count) {
        l.x /= l.count;
        l.y /= l.count;
    }
    return l;
}

TEST_F(Drawing, NeedlePointsWhereTheCalibrationTableSays) {
    // Table: 0 -> 270 deg, 90 -> 180 deg, 180 -> 0 deg, each step clockwise:
    // 3 deg a unit up to 90, then 2 deg a unit.
    const struct {
        double value;
        double angle;
    } cases[] = {
        {0, 270},   {15, 315},  {30, 0},    {60, 90},  {90, 180},  {112.5, 225},
        {180, 0},   {-50, 270}, {1000, 0},  {NAN, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Picture& f = draw(0, c.value);
        const double rad = c.angle * 3.14159265358979323846 / 180;
        const double tip_x = NEEDLE_X + NEEDLE_LENGTH * sin(rad);
        const double tip_y = NEEDLE_Y - NEEDLE_LENGTH * cos(rad);
        Landing tip = yellow_pixels(f);
        ASSERT_GE(tip.count, 1);
        EXPECT_NEAR(tip.x, tip_x, 1.0);
        EXPECT_NEAR(tip.y, tip_y, 1.0);
        // Half-way along, the shaft.
        const int mid_x = int(lround(NEEDLE_X + NEEDLE_LENGTH / 2 * sin(rad)));
        const int mid_y = int(lround(NEEDLE_Y - NEEDLE_LENGTH / 2 * cos(rad)));
        EXPECT_EQ(hex(f.pixel(mid_x, mid_y)), hex(WHITE));
        // The turning point stays on the needle's position.
        EXPECT_EQ(hex(f.pixel(NEEDLE_X, NEEDLE_Y)), hex(WHITE));
    }
}

TEST_F(Drawing, PictureIsWrittenAsPng) {
    draw(1, 60);
    const std::string path = std::string(FIXTURE_DIR) + "/drawing_test.png";
    Result s = host.write_png(*gauge, path);
    ASSERT_TRUE(s.ok()) << s.error;
    FILE* f = fopen(("Z:" + path).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[24];
    ASSERT_EQ(fread(head, 1, sizeof head, f), sizeof head);
    fclose(f);
    EXPECT_EQ(memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19], WIDTH);  // IHDR width
    EXPECT_EQ(head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23], HEIGHT);
}


// The host keeps each frame's leading static images and puts back only what
// the later elements drew. Frame by frame, a run of changes (values, the
// missing icon image, the background hidden and moved, the needle hidden)
// must give the frames a host draws from clear after a kill and install.
TEST(KeptFrames, MatchFramesDrawnFromClear) {
    const struct Step {
        double icon, needle;
        bool background_hidden = false;
        PanelPoint background_shift = {0, 0};
        bool needle_hidden = false;
    } steps[] = {
        {0, 0},    {1, 15},          {1, 15},           {0, 60},          {2, 90},
        {1, 120, true}, {1, 130, true}, {0, 140, false, {3, -2}}, {0, 150, false, {3, -2}},
        {1, 170, false, {0, 0}, true}, {0, 180}, {NAN, 30}, {1, 45},
    };
    auto run = [&](bool from_clear) {
        std::vector<std::vector<uint8_t>> frames;
        PanelHost host;
        Gauge* gauge = load_installed(host, FRAME_FIXTURE);
        if (!gauge) return frames;
        ElementHeader* background = find_element(*gauge, BACKGROUND_ID);
        ElementHeader* needle = find_element(*gauge, NEEDLE_ID);
        const PanelPoint position = background->position;
        for (const Step& step : steps) {
            if (from_clear) {
                EXPECT_TRUE(host.kill(*gauge).ok());
                EXPECT_TRUE(host.install(*gauge).ok());
                EXPECT_TRUE(host.initialize(*gauge).ok());
            }
            background->image_flags = step.background_hidden ? background->image_flags | IMAGE_HIDDEN
                                                             : background->image_flags & ~IMAGE_HIDDEN;
            background->position = {position.x + step.background_shift.x, position.y + step.background_shift.y};
            needle->image_flags = step.needle_hidden ? needle->image_flags | IMAGE_HIDDEN : needle->image_flags & ~IMAGE_HIDDEN;
            host.set_variable(ICON_VAR, step.icon);
            host.set_variable(NEEDLE_VAR, step.needle);
            Result s = host.update(*gauge);
            EXPECT_TRUE(s.ok()) << s.error;
            s = host.draw(*gauge);
            EXPECT_TRUE(s.ok()) << s.error;
            frames.push_back(host.frame(*gauge).rgba);
        }
        background->image_flags &= ~IMAGE_HIDDEN;
        background->position = position;
        needle->image_flags &= ~IMAGE_HIDDEN;
        return frames;
    };
    const auto kept = run(false);
    const auto clear = run(true);
    ASSERT_EQ(kept.size(), std::size(steps));
    ASSERT_EQ(clear.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(kept[i], clear[i]) << "step " << i;
    // The run does change the picture, step by step.
    EXPECT_NE(clear[0], clear[1]);
    EXPECT_EQ(clear[1], clear[2]);
    EXPECT_NE(clear[4], clear[5]);
    EXPECT_NE(clear[6], clear[7]);
}

}  // namespace
