// Files and modules the host must refuse with one clear line, never a crash.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <vector>

#include "fixture_support.h"
#include "services/element_tree.h"

using namespace panelhost;

namespace {

std::string fixture_file(const char* name) { return std::string(FIXTURE_DIR) + "/" + name; }

TEST(BadInput, EachIsRefusedWithOneLineNamingTheFault) {
    const struct {
        std::string path;
        const char* expected;
        bool fails_at_load;  // else at install
    } cases[] = {
        {fixture_file("not_pe.gau"), "not a PE file", true},
        {fixture_file("pe64.gau"), "64-bit", true},
        {PANELHOST_EXE, "not a DLL", true},
        {fixture_file("does_not_exist.gau"), "cannot open", true},
        {fixture_file("fixture_no_linkage.gau"), "no export named Linkage", true},
        {fixture_file("fault_readonly_imports.gau"), "ImportTable is not in writable memory", true},
        // The frame fixture with one record field broken: in the
        // broken-records table (broken_records_test.cpp).
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PanelHost host;
        Module* module = nullptr;
        Result status = host.load(c.path, &module);
        if (!c.fails_at_load) {
            ASSERT_TRUE(status.ok()) << status.error;
            status = host.install(*module->gauges[0]);
            // Nothing half-installed is left to draw.
            EXPECT_FALSE(module->gauges[0]->installed);
            EXPECT_FALSE(host.draw(*module->gauges[0]).ok());
        } else {
            EXPECT_TRUE(host.modules().empty());
        }
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.error.find(c.expected), std::string::npos) << status.error;
        EXPECT_EQ(status.error.find('\n'), std::string::npos) << status.error;
    }
}

TEST(BadInput, TheSameModuleTwiceIsRefused) {
    PanelHost host;
    ASSERT_TRUE(host.load(FRAME_FIXTURE).ok());
    Result again = host.load(FRAME_FIXTURE);
    EXPECT_NE(again.error.find("already loaded"), std::string::npos) << again.error;
    EXPECT_EQ(host.modules().size(), 1u);
}

TEST(BadInput, AGaugePassingItsRootListInsteadOfTheRootElementIsTold) {
    PanelHost host;
    Gauge* gauge = fixture::load_installed(host, fixture_file("fault_passes_list.gau"));
    ASSERT_NE(gauge, nullptr);
    Result s = host.update(*gauge);
    EXPECT_NE(s.error.find("root list's address instead of its root element"), std::string::npos) << s.error;
}

// The header's size word against the background's width (64) plus one: a
// warning line at install, never a refusal.
TEST(BadInput, ASizeWordOtherThanTheBackgroundWidthPlusOneIsAWarning) {
    const struct {
        uint32_t size;
        const char* warning;  // empty: none
    } cases[] = {
        {65, ""},
        {64, "gauge \"Frame Fixture\": GaugeHeader.size is 64, not 65 (the background bitmap 4096 is 64 pixels wide"},
        {66, "GaugeHeader.size is 66, not 65"},
        {0, "GaugeHeader.size is 0, not 65"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        PanelHost host;
        Gauge* gauge = fixture::load(host, FRAME_FIXTURE);
        ASSERT_NE(gauge, nullptr);
        const uint32_t built = gauge->header->size;
        gauge->header->size = c.size;
        const Result installed = host.install(*gauge);
        const std::vector<std::string> warnings = gauge->warnings;
        gauge->header->size = built;
        ASSERT_TRUE(installed.ok()) << installed.error;
        EXPECT_TRUE(gauge->installed);
        if (!*c.warning) {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        // Each install checks afresh.
        ASSERT_TRUE(host.kill(*gauge).ok());
        ASSERT_TRUE(host.install(*gauge).ok());
        EXPECT_TRUE(gauge->warnings.empty());
    }
}

// Image i of an icon is bitmap resource_id + i where the module has it, else
// the module's next bitmap after image i - 1 that no element names and that
// has image 0's size, else none. An icon whose value may choose a missing
// image shows nothing for it: a warning at install naming what was tried.
// One with no value, a callback or a host variable, shows only its first
// image and stays quiet. The frame fixture's module has bitmaps 4096 (64 x
// 48, the background), 4097 (16 x 16), 8200 and 8201 (16 x 16, the icon's),
// 8300 (21 x 3, the needle) and 8400 (8 x 8).
TEST(BadInput, AnIconsImagesAreItsIdsOnOrTheNextUnnamedBitmapsOfItsSize) {
    constexpr uint32_t SMALL_FACE = fixture::SMALL_FACE_ID, ICON = fixture::ICON_ID;
    const struct {
        uint32_t icon_id, needle_id, image_count;
        bool callback;
        uint32_t var_id;
        std::vector<uint32_t> images;  // 0: none
        const char* warning;           // empty: none
    } cases[] = {
        {ICON, fixture::NEEDLE_ID, 2, true, fixture::ICON_VAR, {8200, 8201}, ""},
        // 8300 is the needle's, 8400 too small.
        {ICON, fixture::NEEDLE_ID, 3, true, fixture::ICON_VAR, {8200, 8201, 0},
         "gauge \"Frame Fixture\": icon 8200: image_count is 3, but the module has no bitmap for image 2 (tried "
         "8202, then its bitmaps after 8201 that no element names, for one of 16 x 16 as image 0: 8400 is 8 x 8): "
         "a value that chooses it shows nothing"},
        {ICON, fixture::NEEDLE_ID, 5, true, 0, {8200, 8201, 0, 0, 0},
         "icon 8200: image_count is 5, but the module has no bitmaps for images 2, 3 and 4 (tried 8202, 8203 and "
         "8204, then its bitmaps after 8201 that no element names, for one of 16 x 16 as image 0: 8400 is 8 x 8): a "
         "value that chooses one shows nothing"},
        {ICON, fixture::NEEDLE_ID, 3, false, fixture::ICON_VAR, {8200, 8201, 0}, "icon 8200: image_count is 3,"},
        {ICON, fixture::NEEDLE_ID, 3, false, 0, {8200, 8201, 0}, ""},
        // On 4097, which has no 4098: the next bitmaps of its size that no
        // element names, in id order.
        {SMALL_FACE, fixture::NEEDLE_ID, 2, true, fixture::ICON_VAR, {4097, 8200}, ""},
        {SMALL_FACE, fixture::NEEDLE_ID, 3, true, fixture::ICON_VAR, {4097, 8200, 8201}, ""},
        {SMALL_FACE, ICON, 2, true, fixture::ICON_VAR, {4097, 8201}, ""},  // the needle names 8200
        {SMALL_FACE, ICON, 3, true, fixture::ICON_VAR, {4097, 8201, 0},
         "icon 4097: image_count is 3, but the module has no bitmap for image 2 (tried 4099, then its bitmaps after "
         "8201 that no element names, for one of 16 x 16 as image 0: 8300 is 21 x 3 and 8400 is 8 x 8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("icon " + std::to_string(c.icon_id) + " needle " + std::to_string(c.needle_id) + ", " +
                     std::to_string(c.image_count) + " images" + (c.callback ? " with a callback" : "") + " var " +
                     std::to_string(c.var_id));
        PanelHost host;
        Gauge* gauge = fixture::load(host, FRAME_FIXTURE);
        ASSERT_NE(gauge, nullptr);
        auto* icon = reinterpret_cast<IconElement*>(find_element(*gauge, fixture::ICON_ID));
        ElementHeader* needle = find_element(*gauge, fixture::NEEDLE_ID);
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(needle, nullptr);
        const IconElement built = *icon;
        icon->header.resource_id = c.icon_id;
        icon->image_count = c.image_count;
        if (!c.callback) icon->value_callback = nullptr;
        icon->source_var.var_id = c.var_id;
        needle->resource_id = c.needle_id;
        const Result installed = host.install(*gauge);
        const std::vector<std::string> warnings = gauge->warnings;
        std::vector<uint32_t> images;
        if (installed.ok())
            for (const auto& image : gauge->elements.at(&icon->header).images)
                images.push_back(image ? image->record.resource_id : 0);
        *icon = built;
        needle->resource_id = fixture::NEEDLE_ID;
        ASSERT_TRUE(installed.ok()) << installed.error;
        EXPECT_EQ(images, c.images);
        if (!*c.warning) {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
}

// Element trees built here, in the test's own memory.
struct Tree {
    std::vector<StaticImageElement> elements;
    std::vector<std::array<ElementHeader*, 2>> lists;

    explicit Tree(size_t n) : elements(n), lists(n) {
        for (size_t i = 0; i < n; ++i) {
            elements[i] = StaticImageElement{};
            elements[i].header.resource_id = uint32_t(i);
            lists[i] = {nullptr, nullptr};
        }
    }
    // Element `from` gets `to` as its only child.
    void link(size_t from, size_t to) {
        lists[from][0] = &elements[to].header;
        elements[from].header.next_list = lists[from].data();
    }
    ElementHeader* root() { return &elements[0].header; }
};

TEST(ElementTreeWalk, RefusesLoopsDepthAndUnknownTypes) {
    std::vector<ElementHeader*> order;
    {
        Tree chain(4);
        for (size_t i = 0; i + 1 < 4; ++i) chain.link(i, i + 1);
        ASSERT_EQ(walk_element_tree(chain.root(), order), "");
        ASSERT_EQ(order.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(order[i], &chain.elements[i].header);
    }
    {
        Tree loop(3);
        loop.link(0, 1);
        loop.link(1, 2);
        loop.link(2, 0);
        EXPECT_NE(walk_element_tree(loop.root(), order).find("loops back"), std::string::npos);
    }
    {
        Tree self(1);
        self.link(0, 0);
        EXPECT_NE(walk_element_tree(self.root(), order).find("loops back"), std::string::npos);
    }
    {
        Tree deep(MAX_TREE_DEPTH + 2);
        for (size_t i = 0; i + 1 < deep.elements.size(); ++i) deep.link(i, i + 1);
        EXPECT_NE(walk_element_tree(deep.root(), order).find("deeper"), std::string::npos);
    }
    {
        Tree odd(2);
        odd.link(0, 1);
        odd.elements[1].header.element_type = 2;
        EXPECT_NE(walk_element_tree(odd.root(), order).find("unknown type 2"), std::string::npos);
    }
    {
        // A list that never ends: every entry is a fresh element, no null.
        Tree wide(MAX_LIST_ENTRIES + 2);
        std::vector<ElementHeader*> entries;
        for (size_t i = 1; i < wide.elements.size(); ++i) entries.push_back(&wide.elements[i].header);
        entries.push_back(wide.root());  // what lies past the end, if the walk got there
        wide.elements[0].header.next_list = entries.data();
        EXPECT_NE(walk_element_tree(wide.root(), order).find("no end"), std::string::npos);
    }
    EXPECT_NE(walk_element_tree(nullptr, order), "");
}

TEST(ElementTreeWalk, DrawingOrderIsEachElementBeforeItsListDepthFirst) {
    // 0 has children 1 and 3; 1 has child 2.
    Tree t(4);
    t.link(1, 2);
    ElementHeader* root_children[3] = {&t.elements[1].header, &t.elements[3].header, nullptr};
    t.elements[0].header.next_list = root_children;
    std::vector<ElementHeader*> order;
    ASSERT_EQ(walk_element_tree(t.root(), order), "");
    ASSERT_EQ(order.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(order[i]->resource_id, i);
}

}  // namespace

namespace {

// A needle and an icon built here, checked without a module image: the
// limits of the records they name, which a one-field patch of a real module
// cannot reach (a table's values, a list's end).
struct NamedRecords {
    NeedleElement needle{};
    IconElement icon{};
    NonlinearityPoint points[3] = {{0, 0, 0.0, 0.0}, {0, 0, 10.0, 0.0}, {0, 0, 20.0, 0.0}};
    FailureRecord failures[3] = {{6, 1, 0}, {3, 2, 0}, {}};
    std::vector<FailureRecord> endless = std::vector<FailureRecord>(MAX_FAILURE_RECORDS + 1, FailureRecord{1, 1, 0});

    NamedRecords() {
        needle.header.element_type = ELEMENT_NEEDLE;
        needle.header.resource_id = 1;
        needle.header.failure_list = failures;
        needle.calibration = points;
        needle.calibration_count = 3;
        icon.header.element_type = ELEMENT_ICON;
        icon.header.resource_id = 2;
        icon.image_count = 2;
    }
    std::string check() { return check_element_records({&needle.header, &icon.header}); }
};

TEST(ElementRecordChecks, TablesCountsAndListsAreBounded) {
    const struct {
        const char* what;
        std::function<void(NamedRecords&)> change;
        const char* expected;  // empty: accepted
    } cases[] = {
        {"as built", [](NamedRecords&) {}, ""},
        {"two equal values", [](NamedRecords& r) { r.points[2].value = 10.0; }, ""},
        {"a falling value", [](NamedRecords& r) { r.points[2].value = 5.0; }, "needle 1: calibration point 2 is below point 1"},
        {"a NaN value", [](NamedRecords& r) { r.points[0].value = NAN; }, "needle 1: calibration point 0 has a value that is not a finite number"},
        {"one point", [](NamedRecords& r) { r.needle.calibration_count = 1; }, ""},
        {"1001 points", [](NamedRecords& r) { r.needle.calibration_count = 1001; }, "needle 1: calibration_count is 1001, not 1 to 1000"},
        {"a null table", [](NamedRecords& r) { r.needle.calibration = nullptr; }, "needle 1: calibration is null"},
        {"a failure list with no end", [](NamedRecords& r) { r.needle.header.failure_list = r.endless.data(); },
         "needle 1: failure_list has no end (all-zero record) within 64 records"},
        {"a failure list whose 64th record is its end",
         [](NamedRecords& r) {
             r.endless[MAX_FAILURE_RECORDS - 1] = FailureRecord{};
             r.needle.header.failure_list = r.endless.data();
         },
         ""},
        {"64 icon images", [](NamedRecords& r) { r.icon.image_count = 64; }, ""},
        {"65 icon images", [](NamedRecords& r) { r.icon.image_count = 65; }, "icon 2: image_count is 65, not 1 to 64"},
        {"a value callback in data",
         [](NamedRecords& r) { r.icon.value_callback = reinterpret_cast<value_callback_fn>(r.points); },
         "icon 2: value_callback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NamedRecords r;
        c.change(r);
        const std::string error = r.check();
        if (!*c.expected)
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
