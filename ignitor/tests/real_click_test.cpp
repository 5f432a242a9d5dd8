// The ignitor on Wine's own DirectSound: two clicks, each heard and each
// flipping the picture. The script that runs this checks the recording.
#include <windows.h>

#include <gtest/gtest.h>

#include "fixture_support.h"

using namespace panelhost;

namespace {

TEST(IgnitorRealSound, TwoClicksHeardAndDrawn) {
    PanelHost host;
    Gauge* gauge = fixture::load_installed(host, IGNITOR_MODULE);
    ASSERT_NE(gauge, nullptr);
    std::string error;
    auto off = load_bitmap_resource(gauge->module->handle, 4096, error);
    auto ign = load_bitmap_resource(gauge->module->handle, 8192, error);
    ASSERT_TRUE(off && ign) << error;

    Sleep(400);  // silence before the first click
    for (const auto* expected : {ign.get(), off.get()}) {
        ClickResult result;
        ASSERT_TRUE(host.click(*gauge, 28, 47, &result).ok());
        ASSERT_TRUE(result.hit);
        ASSERT_TRUE(host.update(*gauge).ok());
        ASSERT_TRUE(host.draw(*gauge).ok());
        EXPECT_EQ(host.frame(*gauge).rgba, expected->picture.rgba);
        Sleep(400);  // let the click play out and the mixer write it
    }
    ASSERT_TRUE(host.kill(*gauge).ok());
}

}  // namespace
