// Fixture gauges placed on a panel window: their rectangles from the gauge
// line, panel pixels mapped back into gauge pixels for clicks, drawing order,
// and scaling that keeps see-through pixels see-through.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fixture_support.h"
#include "panel/panel.h"
#include "picture_check.h"

using namespace panelhost;
using namespace fixture;

namespace {

// Writes a panel.cfg into the test's folder and returns its path.
std::string write_panel(const std::string& name, const std::string& text) {
    const std::string path = std::string(PANEL_TEST_DIR) + "/" + name;
    FILE* f = fopen(("Z:" + path).c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    return path;
}

Result open_panel(Panel& panel, const std::string& name, const std::string& text) {
    return panel.open({.config = write_panel(name, text), .gauge_folders = {FIXTURE_DIR}});
}

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%08X", unsigned(v));
    return text;
}

TEST(PanelLayout, GaugeRectangleFollowsTheGaugeLine) {
    // The frame fixture is 64 x 48.
    const struct {
        const char* size;  // what follows x, y on the line
        PanelRect rect;
    } cases[] = {
        {"", {5, 6, 64, 48}},           // its own size
        {", 128", {5, 6, 128, 96}},     // only a width: proportions kept
        {", 100", {5, 6, 100, 75}},
        {", 1", {5, 6, 1, 1}},          // never less than a pixel high
        {", 10, 90", {5, 6, 10, 90}},   // both: as given
        {", 64, 48", {5, 6, 64, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Panel panel;
        Result s = open_panel(panel, "layout.cfg",
                              std::string("[Window00]\nsize_mm=200,200\ngauge00=frame_fixture!Frame Fixture, 5, 6") +
                                  c.size + "\n");
        ASSERT_TRUE(s.ok()) << s.error;
        ASSERT_EQ(panel.gauges().size(), 1u);
        const PlacedGauge& g = panel.gauges()[0];
        EXPECT_EQ(g.own_width, WIDTH);
        EXPECT_EQ(g.own_height, HEIGHT);
        EXPECT_EQ(g.rect.x, c.rect.x);
        EXPECT_EQ(g.rect.y, c.rect.y);
        EXPECT_EQ(g.rect.width, c.rect.width);
        EXPECT_EQ(g.rect.height, c.rect.height);
        ASSERT_TRUE(panel.step().ok());
        EXPECT_EQ(panel.picture().width, 200);
        EXPECT_EQ(panel.picture().height, 200);
    }
}

TEST(PanelLayout, PanelPixelMapsToTheGaugePixelUnderItsCentre) {
    PlacedGauge g;
    g.own_width = 64;
    g.own_height = 48;
    const struct {
        PanelRect rect;
        int x, y;    // panel pixel
        int gx, gy;  // gauge pixel
    } cases[] = {
        {{10, 20, 64, 48}, 10, 20, 0, 0},      // own size: a shift
        {{10, 20, 64, 48}, 73, 67, 63, 47},
        {{10, 20, 128, 96}, 29, 36, 9, 8},     // twice the size: two panel pixels a gauge pixel
        {{10, 20, 128, 96}, 30, 37, 10, 8},
        {{10, 20, 128, 96}, 137, 115, 63, 47},
        {{0, 0, 100, 75}, 15, 0, 9, 0},        // 1.5625 x: centre 15.5 -> 9.92
        {{0, 0, 100, 75}, 16, 74, 10, 47},     // 16.5 -> 10.56; 74.5 -> 47.68
        {{0, 0, 32, 24}, 31, 23, 63, 47},      // half the size: the later of each pair
        {{0, 0, 32, 24}, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.width) + " wide, panel " + std::to_string(c.x) + "," + std::to_string(c.y));
        g.rect = c.rect;
        int gx = -1, gy = -1;
        Panel::to_gauge(g, c.x, c.y, gx, gy);
        EXPECT_EQ(gx, c.gx);
        EXPECT_EQ(gy, c.gy);
    }
}

// The frame fixture at twice its size with the partner fixture (no click
// areas) lying over part of click area A: clicks reach the frame's areas
// through it, at the mapped pixel.
TEST(PanelLayout, ClickReachesTheClickAreaUnderThePointInGaugePixels) {
    Panel panel;
    Result s = open_panel(panel, "clicks.cfg",
                          "[Window00]\nsize_mm=200,200\n"
                          "gauge00=frame_fixture!Frame Fixture, 10, 20, 128\n"
                          "gauge01=partner_fixture!Partner Fixture, 34, 32\n");
    ASSERT_TRUE(s.ok()) << s.error;
    const PlacedGauge* frame = &panel.gauges()[0];
    const PlacedGauge* partner = &panel.gauges()[1];
    const struct {
        int x, y;
        const PlacedGauge* took;   // null: no click area
        const PlacedGauge* under;  // topmost rectangle
        uint32_t event_x, event_y;
        int gx, gy;
    } cases[] = {
        {30, 37, frame, frame, CLICK_A_X, CLICK_A_Y, 10, 8},       // A's left edge
        {29, 37, nullptr, frame, 0, 0, 0, 0},                      // one gauge pixel left of it
        {41, 37, frame, partner, CLICK_A_X, CLICK_A_Y, 15, 8},     // under the partner
        {74, 50, frame, frame, CLICK_B_X, CLICK_B_Y, 32, 15},      // B alone
        {137, 115, nullptr, frame, 0, 0, 0, 0},                    // the frame's last pixel
        {138, 20, nullptr, nullptr, 0, 0, 0, 0},                   // beside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        panel.host().clear_log();
        PanelClick click;
        ASSERT_TRUE(panel.click(c.x, c.y, &click).ok());
        EXPECT_EQ(click.gauge, c.took);
        EXPECT_EQ(click.under, c.under);
        if (!c.took) {
            EXPECT_TRUE(panel.host().key_events().empty());
            continue;
        }
        EXPECT_TRUE(click.result.hit);
        EXPECT_EQ(click.gauge_x, c.gx);
        EXPECT_EQ(click.gauge_y, c.gy);
        ASSERT_EQ(panel.host().key_events().size(), 2u);
        EXPECT_EQ(panel.host().key_events()[0].event, c.event_x);
        EXPECT_EQ(panel.host().key_events()[0].parameter, uint32_t(c.gx));
        EXPECT_EQ(panel.host().key_events()[1].event, c.event_y);
        EXPECT_EQ(panel.host().key_events()[1].parameter, uint32_t(c.gy));
    }
}

TEST(PanelLayout, LaterGaugesLieOverEarlierOnesAndSeeThroughShowsTheWindow) {
    // The partner's 16 x 16 blue face at (40, 30) over the frame's grey; the
    // frame's see-through 8 x 8 corner shows the window's colour.
    const std::string frame_line = "gauge00=frame_fixture!Frame Fixture, 0, 0\n";
    const std::string partner_line = "gauge01=partner_fixture!Partner Fixture, 40, 30\n";
    const struct {
        const char* name;
        std::string lines;
        const char* color;  // background_color line, or empty
        uint32_t overlap, corner;
    } cases[] = {
        {"partner listed last", frame_line + partner_line, "background_color=10,20,30\n", BLUE, 0x0A141EFF},
        {"frame listed last", partner_line + frame_line, "background_color=10,20,30\n", GREY, 0x0A141EFF},
        {"no background colour", frame_line + partner_line, "", BLUE, NOTHING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel;
        Result s = open_panel(panel, "order.cfg", std::string("[Window00]\nsize_mm=80,60\n") + c.color + c.lines);
        ASSERT_TRUE(s.ok()) << s.error;
        ASSERT_TRUE(panel.step().ok());
        const Picture& p = panel.picture();
        EXPECT_EQ(hex(p.pixel(53, 43)), hex(c.overlap));  // in both
        EXPECT_EQ(hex(p.pixel(60, 20)), hex(GREY));        // the frame alone
        EXPECT_EQ(hex(p.pixel(3, 3)), hex(c.corner));      // the frame's see-through corner
        EXPECT_EQ(hex(p.pixel(70, 55)), hex(c.corner));    // no gauge
    }
}

bool holds(const RowSpans::Row& row, int x) {
    for (const Span& s : row)
        if (x >= s.begin && x < s.end) return true;
    return false;
}

// The window made in one go from the gauges' frames as they are: each
// premultiplied, scaled whole and laid over the see-through window in order.
Picture laid_over(Panel& panel) {
    Picture canvas, straight;
    fill(canvas, panel.picture().width, panel.picture().height, 0, 0, 0, 0);
    for (const PlacedGauge& p : panel.gauges()) {
        Picture frame = panel.host().frame(*p.gauge), scaled;
        premultiply(frame);
        EXPECT_TRUE(scale_premultiplied(frame, p.rect.width, p.rect.height, scaled));
        draw_over(canvas, scaled, p.rect.x, p.rect.y);
    }
    unpremultiply(canvas, straight);
    return straight;
}

// The window is composed again at every draw from each gauge's latest frame,
// whether or not that frame changed since the last, and only where it
// changed: a panel stepped through needle and icon values shows at each step
// what a panel opened afresh at those values shows, scaled up, down, out of
// proportion and at its own size, with a gauge lying over the one that moves.
TEST(PanelLayout, EachComposeShowsTheGaugesLatestFrames) {
    const char* layouts[] = {
        "gauge00=frame_fixture!Frame Fixture, 0, 0, 150\ngauge01=partner_fixture!Partner Fixture, 200, 10\n",
        "gauge00=frame_fixture!Frame Fixture, 3, 5, 40\ngauge01=partner_fixture!Partner Fixture, 20, 10\n",
        "gauge00=frame_fixture!Frame Fixture, 10, 0, 97, 119\ngauge01=partner_fixture!Partner Fixture, 60, 50, 30\n",
        "gauge00=frame_fixture!Frame Fixture, 250, 70\ngauge01=partner_fixture!Partner Fixture, 270, 80\n",
    };
    const struct {
        double needle, icon;
    } steps[] = {{0, 0}, {0, 0}, {30, 0}, {30, 1}, {75, 1}, {76, 1}, {0, 0}, {180, 2}};
    for (const char* gauges : layouts) {
        SCOPED_TRACE(gauges);
        const std::string text = std::string("[Window00]\nsize_mm=300,120\n") + gauges;
        Panel stepped;
        ASSERT_TRUE(open_panel(stepped, "stepped.cfg", text).ok());
        std::vector<uint8_t> previous;
        uint64_t previous_version = 0;
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step.needle) + ", " + std::to_string(step.icon));
            stepped.set_variable(NEEDLE_VAR, step.needle);
            stepped.set_variable(ICON_VAR, step.icon);
            ASSERT_TRUE(stepped.step().ok());
            Panel fresh;
            ASSERT_TRUE(open_panel(fresh, "fresh.cfg", text).ok());
            fresh.set_variable(NEEDLE_VAR, step.needle);
            fresh.set_variable(ICON_VAR, step.icon);
            ASSERT_TRUE(fresh.step().ok());
            const Picture& p = stepped.picture();
            ASSERT_TRUE(picture_check::same_pixels(p.width, p.height, p.rgba, fresh.picture().rgba));
            ASSERT_TRUE(picture_check::same_pixels(p.width, p.height, p.rgba, laid_over(fresh).rgba))
                << "not each frame scaled whole and laid over";
            if (!previous.empty()) {
                // A changed picture is a new version, and the change lies
                // where the panel says.
                if (stepped.picture().rgba != previous) {
                    EXPECT_NE(stepped.picture_version(), previous_version);
                }
                const RowSpans& change = stepped.picture_change();
                for (int y = 0; y < stepped.picture().height; ++y)
                    for (int x = 0; x < stepped.picture().width; ++x) {
                        const size_t at = (size_t(y) * stepped.picture().width + x) * 4;
                        if (memcmp(&previous[at], &stepped.picture().rgba[at], 4) != 0) {
                            ASSERT_TRUE(y < change.height() && holds(change.row(y), x))
                                << x << "," << y << " changed outside picture_change()";
                        }
                    }
            }
            previous = stepped.picture().rgba;
            previous_version = stepped.picture_version();
        }
    }
}

// A white half and a see-through half, scaled onto a red window: wherever
// the white reaches, the pixel is red and white mixed, never darker; where it
// does not, the window is untouched. Resampling the black of see-through
// pixels as colour would darken every edge.
TEST(PictureScaling, SeeThroughPixelsAddNothingToTheirNeighbours) {
    Picture half;
    half.width = 8;
    half.height = 8;
    half.rgba.assign(8 * 8 * 4, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) memset(&half.rgba[(y * 8 + x) * 4], 255, 4);

    const struct {
        int width, height;
        int clear_from;  // canvas columns from here on are beyond the white's reach
    } cases[] = {
        {8, 8, 4},      // own size: an exact copy
        {32, 32, 22},   // enlarged 4 x: the filter reaches 2 source pixels
        {20, 12, 14},   // enlarged, not in proportion
        {3, 3, 3},      // shrunk (Mitchell): every pixel is reached
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Picture canvas, straight;
        ScaledPicture scaled;
        RowSpans made;
        fill(canvas, c.width, c.height, 255, 0, 0, 255);
        ASSERT_TRUE(scaled.update(half, c.width, c.height, nullptr, made));
        draw_over(canvas, scaled.scaled(), 0, 0);
        unpremultiply(canvas, straight);
        int mixed = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t px = straight.pixel(x, y);
                const uint8_t r = px >> 24, g = px >> 16, b = px >> 8, a = px;
                ASSERT_EQ(r, 255) << x << "," << y;
                ASSERT_EQ(g, b) << x << "," << y;
                ASSERT_EQ(a, 255);
                if (x >= c.clear_from) {
                    ASSERT_EQ(hex(px), hex(0xFF0000FF)) << x << "," << y;
                }
                if (x < c.width / 2 - 1) {
                    ASSERT_GT(g, 200) << x << "," << y;  // the white half stays white
                }
                mixed += g != 0 && g != 255;
            }
        if (c.width == 8) {
            EXPECT_EQ(mixed, 0);  // own size: nothing resampled
        }
    }

    // Onto a see-through window the scaled picture keeps its colour at every
    // alpha, and stays see-through beyond its reach.
    Picture canvas, straight;
    ScaledPicture scaled;
    RowSpans made;
    fill(canvas, 32, 32, 0, 0, 0, 0);
    ASSERT_TRUE(scaled.update(half, 32, 32, nullptr, made));
    draw_over(canvas, scaled.scaled(), 0, 0);
    for (size_t i = 0; i < canvas.rgba.size(); i += 4)
        for (int ch = 0; ch < 3; ++ch) ASSERT_LE(canvas.rgba[i + ch], canvas.rgba[i + 3]) << "premultiplied";
    unpremultiply(canvas, straight);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t px = straight.pixel(x, y);
            if (x >= 22) {
                ASSERT_EQ(px, 0u) << x << "," << y;
            } else if (px & 0xFF) {
                ASSERT_EQ(px >> 8, 0xFFFFFFu) << x << "," << y;
            }
        }
}

}  // namespace
