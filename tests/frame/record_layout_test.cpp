// The fixture module's records read as raw bytes at the offsets the host
// uses, so a layout that drifts from the host's (an 8-aligned double, a
// missing word) shows here even if both sides share one wrong header.
#include <gtest/gtest.h>

#include "fixture_support.h"

using namespace panelhost;
using fixture::f64_at;
using fixture::u32_at;
using fixture::word;

namespace {

// Takes one 32-bit word at a byte offset and widens it through uintptr_t, so each pointer field is
// read as exactly four bytes, whatever type the module gave it.
void* ptr_at(const void* record, size_t offset) { return reinterpret_cast<void*>(uintptr_t(u32_at(record, offset))); }

// Each test gets a fresh host and a newly loaded fixture. SetUp finds the three elements by raw
// offsets alone, so the tests below start from addresses that owe nothing to a shared struct
// definition.
class RecordLayout : public ::testing::Test {
protected:
    void SetUp() override {
        gauge = fixture::load_installed(host, FRAME_FIXTURE);
        // A fatal failure here leaves SetUp and makes googletest skip the test body, so the null
        // members are not read.
        ASSERT_NE(gauge, nullptr);
        module = gauge->module;
        header = gauge->header;
        // Word 8 of the gauge header points to the root list, whose first word is the background.
        // From there word 40 of each element points to its own list, whose first entry is the next
        // element: background, icon, needle.
        background = ptr_at(ptr_at(header, 8), 0);
        icon = ptr_at(ptr_at(background, 40), 0);
        needle = ptr_at(ptr_at(icon, 40), 0);
    }

    PanelHost host;
    Gauge* gauge = nullptr;
    Module* module = nullptr;
    void* header = nullptr;
    void* background = nullptr;
    void* icon = nullptr;
    void* needle = nullptr;
};

TEST_F(RecordLayout, ExportedRecords) {
    const void* linkage = module->linkage;
    EXPECT_EQ(u32_at(linkage, 0), 19u);
    EXPECT_NE(u32_at(linkage, 4), 0u);  // module_init
    EXPECT_NE(u32_at(linkage, 8), 0u);  // module_deinit
    for (size_t off : {12, 16, 20}) EXPECT_EQ(u32_at(linkage, off), 0u) << off;
    EXPECT_EQ(ptr_at(linkage, 24), header);
    EXPECT_EQ(u32_at(linkage, 28), 0u);

    const void* imports = module->import_table;
    EXPECT_EQ(u32_at(imports, 0), 15u);
    EXPECT_EQ(ptr_at(imports, 4), service_table());  // written by the host at load
    EXPECT_EQ(u32_at(imports, 8), 0u);
    EXPECT_EQ(u32_at(imports, 12), 0u);
}

TEST_F(RecordLayout, GaugeHeader) {
    EXPECT_EQ(u32_at(header, 0), 610u);
    EXPECT_STREQ(static_cast<const char*>(ptr_at(header, 4)), "Frame Fixture");
    for (size_t off = 12; off <= 36; off += 4) EXPECT_NE(u32_at(header, off), 0u) << "callback at " << off;
    EXPECT_EQ(u32_at(header, 40), 0u);
    EXPECT_EQ(u32_at(header, 44), uint32_t(fixture::WIDTH + 1));
    // Ten words, at 48 to 84, still zero after install.
    for (size_t off = 48; off < 88; off += 4) EXPECT_EQ(u32_at(header, off), 0u) << "host_area at " << off;
    // Root list: one entry, then null.
    EXPECT_EQ(u32_at(ptr_at(header, 8), 4), 0u);
}

TEST_F(RecordLayout, ElementHeaders) {
    struct Expected {
        const char* name;
        void* element;
        uint32_t type, resource, x, y, offset_x, offset_y, flags;
    };
    const Expected cases[] = {
        {"background", background, 0, fixture::BACKGROUND_ID, 0, 0, 0, 0, 0x4001},
        {"icon", icon, 4, fixture::ICON_ID, 30, 20, 2, 2, 0x4003},
        {"needle", needle, 1, fixture::NEEDLE_ID, 32, 24, 0, 1, 0x4003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u32_at(c.element, 0), c.type);
        EXPECT_EQ(u32_at(c.element, 4), c.resource);
        EXPECT_EQ(u32_at(c.element, 8), c.x);
        EXPECT_EQ(u32_at(c.element, 12), c.y);
        EXPECT_EQ(u32_at(c.element, 24), c.offset_x);
        EXPECT_EQ(u32_at(c.element, 28), c.offset_y);
        // Every element points back to the same gauge header, though the root list holds only the
        // background.
        EXPECT_EQ(ptr_at(c.element, 32), header);
        EXPECT_EQ(u32_at(c.element, 48), c.flags);
    }
    EXPECT_EQ(u32_at(needle, 40), 0u);  // last of the chain: no next_list
    EXPECT_NE(u32_at(needle, 44), 0u);  // failure list
    EXPECT_EQ(u32_at(ptr_at(needle, 44), 0), 6u);
    EXPECT_EQ(u32_at(ptr_at(needle, 44), 12), 0u);  // 12-byte records: the end record
}

TEST_F(RecordLayout, StaticImageHoldsTheHostImageRecordAtSixty) {
    // Offset 60 lies past the fields the elements share, so its meaning depends on the type: an
    // image pointer here, the start of a variable in the needle and icon.
    const void* image = ptr_at(background, 60);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(u32_at(image, 0), HOST_IMAGE_TAG);
    EXPECT_EQ(u32_at(image, 4), uint32_t(fixture::WIDTH));
    EXPECT_EQ(u32_at(image, 8), uint32_t(fixture::HEIGHT));
}

TEST_F(RecordLayout, NeedleVariableCallbackAndCalibration) {
    EXPECT_EQ(u32_at(needle, 60), fixture::NEEDLE_VAR);  // source_var.var_id
    EXPECT_NE(u32_at(needle, 88), 0u);                   // value_callback
    // The reference point, (32, 4), is also the last calibration point below.
    EXPECT_EQ(u32_at(needle, 104), 32u);                 // reference_point
    EXPECT_EQ(u32_at(needle, 108), 4u);
    EXPECT_EQ(u32_at(needle, 116), 3u);  // calibration_count
    const void* table = ptr_at(needle, 112);
    const struct {
        int32_t x, y;
        // Each point lies 20 pixels from the needle's position (32, 24): to the left for 0, below
        // for 90, above for 180.
        double value;
    } points[] = {{12, 24, 0.0}, {32, 44, 90.0}, {32, 4, 180.0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Points are 24 bytes apart with no padding: x at 0, y at 4, then two doubles at 8 and 16.
        // The third point's value is therefore at 24 * 2 + 8 = 56.
        EXPECT_EQ(int32_t(u32_at(table, 24 * i)), points[i].x);
        EXPECT_EQ(int32_t(u32_at(table, 24 * i + 4)), points[i].y);
        EXPECT_EQ(f64_at(table, 24 * i + 8), points[i].value);
        EXPECT_EQ(f64_at(table, 24 * i + 16), 0.0);
    }
}

TEST_F(RecordLayout, HostWritesTheVariableAtOffsetTwelveOfModuleVar) {
    // Both numbers are exact in binary, so they can be compared for equality, and they differ, so
    // a value written to the wrong element shows.
    host.set_variable(fixture::NEEDLE_VAR, 12.5);
    host.set_variable(fixture::ICON_VAR, -3.25);
    ASSERT_TRUE(host.update(*gauge).ok());
    // The variable starts at 60 and its double follows three words, at 72 in the element. Aligned
    // to 8 within the variable, it would move from 12 to 16.
    EXPECT_EQ(f64_at(needle, 60 + 12), 12.5);
    EXPECT_EQ(f64_at(icon, 60 + 12), -3.25);
    EXPECT_EQ(u32_at(icon, 112), 2u);  // image_count
}

TEST_F(RecordLayout, MouseList) {
    // The list's address is the first argument of the second call the host recorded during SetUp,
    // so this depends on the order of the fixture's calls at install.
    const void* list = reinterpret_cast<void*>(host.calls()[1].args[0]);
    struct Expected {
        uint32_t type;
        int32_t x, y, w, h, cursor;
        uint32_t help, flags;
        bool callback;
    };
    // The two type 2 areas overlap on purpose of no check here; what matters is that their
    // positions differ, so records read in the wrong order or at a wrong stride fail.
    const Expected records[] = {
        {1, 0, 0, 0, 0, -1, 0xA003, 0, false},
        {2, 10, 5, 20, 10, 5, 0, 0x20000000, true},
        {2, 20, 10, 20, 10, 5, 0, 0x20000000, true},
        {3, 0, 0, 0, 0, -1, 0, 0, false},
        {0, 0, 0, 0, 0, -1, 0, 0, false},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Records are 44 bytes apart, so the third starts at 88 and the closing one, of type 0, at
        // 176.
        const uint8_t* r = static_cast<const uint8_t*>(list) + 44 * i;
        const auto& e = records[i];
        EXPECT_EQ(u32_at(r, 0), e.type);
        EXPECT_EQ(int32_t(u32_at(r, 4)), e.x);
        EXPECT_EQ(int32_t(u32_at(r, 8)), e.y);
        EXPECT_EQ(int32_t(u32_at(r, 12)), e.w);
        EXPECT_EQ(int32_t(u32_at(r, 16)), e.h);
        EXPECT_EQ(int32_t(u32_at(r, 20)), e.cursor);
        EXPECT_EQ(u32_at(r, 24), e.help);
        EXPECT_EQ(u32_at(r, 28), e.flags);
        // Only the presence of a callback is compared, since its address depends on where the
        // module was loaded.
        EXPECT_EQ(u32_at(r, 36) != 0, e.callback);
    }
}

}  // namespace
