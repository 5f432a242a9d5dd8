// The airspeed module's records as the host finds them after loading:
// header, element chain, calibration tables, failure lists, mouse list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture_support.h"

using namespace panelhost;

namespace {

// Loads the airspeed module through PanelHost and checks the records in its memory against values
// written out here by hand, so a changed constant in the module's sources shows up as a failure.
// Each test builds its own host, so none depends on another. The record tests look at the module
// before installation, while host-filled fields are still empty; the mouse and lifecycle tests go
// on to install it. The `chain` table drives the element walk, with expect_failures and all_zero
// doing the repeated comparisons.
struct ElementExpectation {
    const char* name;
    uint32_t type;
    uint32_t resource_id;
    PanelPoint position;
    PanelPoint image_offset;
    uint32_t var_id;
    const FailureRecord* failures;  // expected list, or null
};

// The last row of zeros is the list's end record and is compared like the others. The module keeps
// its own copies, so contents are matched here, not addresses.
const FailureRecord needle_failures[] = {{6, 1, 0}, {3, 2, 0}, {0, 0, 0}};
const FailureRecord flag_failures[] = {{6, 2, 0}, {3, 2, 0}, {0, 0, 0}};

// Rows stand in drawing order, because the walk pairs each row with the next element reached
// through next_list[0]. The dial's var_id of 0 is a filler: the static image branch doesn't look
// at it.
const ElementExpectation chain[] = {
    {"dial_background", ELEMENT_STATIC_IMAGE, 4096, {0, 0}, {0, 0}, 0, nullptr},
    {"off_flag", ELEMENT_ICON, 8195, {20, 66}, {0, 0}, 1, flag_failures},
    {"red_needle", ELEMENT_NEEDLE, 8211, {145, 147}, {0, 3}, 63, needle_failures},
    {"white_needle", ELEMENT_NEEDLE, 8192, {145, 147}, {37, 10}, 61, needle_failures},
};

// Works on raw bytes, so it can cover arrays and whole groups of fields; `n` is a size in bytes,
// not a count of elements.
bool all_zero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// A null `want` demands a null list. The ASSERT leaves only this helper, so the caller's walk
// carries on after a failure. Three records are read, so a non-null `got` must hold at least that
// many.
void expect_failures(const FailureRecord* got, const FailureRecord* want, const char* name) {
    if (!want) {
        EXPECT_EQ(got, nullptr) << name;
        return;
    }
    ASSERT_NE(got, nullptr) << name;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].key, want[i].key) << name << " record " << i;
        EXPECT_EQ(got[i].action, want[i].action) << name << " record " << i;
        EXPECT_EQ(got[i].reserved, 0u) << name << " record " << i;
    }
}

TEST(AirspeedRecords, HeaderAndLinkage) {
    PanelHost host;
    Gauge* gauge = fixture::load(host, AIRSPEED_MODULE);
    ASSERT_NE(gauge, nullptr);
    const Linkage* link = gauge->module->linkage;
    EXPECT_EQ(link->link_tag, 19u);
    EXPECT_NE(link->module_init, nullptr);
    EXPECT_NE(link->module_deinit, nullptr);
    // One gauge per module: the entry after it is the null that ends the list.
    EXPECT_EQ(link->gauges[1], nullptr);
    EXPECT_EQ(gauge->module->import_table->services_tag, 15u);

    const GaugeHeader* h = gauge->header;
    EXPECT_EQ(h->version, 610u);
    EXPECT_STREQ(h->name, "KVR_Q11.Asi");
    EXPECT_EQ(h->size, 293u);
    EXPECT_EQ(h->reserved, 0u);
    EXPECT_TRUE(all_zero(h->host_area, sizeof h->host_area));
    EXPECT_EQ(h->element_list[1], nullptr);
}

TEST(AirspeedRecords, ElementChainMatchesTheInstanceTable) {
    PanelHost host;
    Gauge* gauge = fixture::load(host, AIRSPEED_MODULE);
    ASSERT_NE(gauge, nullptr);

    ElementHeader* e = gauge->header->element_list[0];
    // Filled during the walk for the comparisons after it: slot 0 is the red needle, slot 1 the
    // white.
    const NeedleElement* needles[2] = {};
    for (const ElementExpectation& want : chain) {
        SCOPED_TRACE(want.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->element_type, want.type);
        EXPECT_EQ(e->resource_id, want.resource_id);
        EXPECT_EQ(e->position.x, want.position.x);
        EXPECT_EQ(e->position.y, want.position.y);
        EXPECT_EQ(e->image_offset.x, want.image_offset.x);
        EXPECT_EQ(e->image_offset.y, want.image_offset.y);
        EXPECT_TRUE(all_zero(&e->reserved_point, sizeof e->reserved_point));
        EXPECT_EQ(e->gauge_header, gauge->header);
        EXPECT_EQ(e->reserved_link, nullptr);
        // The background and the overlays differ in bit 0x2 alone.
        EXPECT_EQ(e->image_flags, want.type == ELEMENT_STATIC_IMAGE ? 0x4001u : 0x4003u);
        EXPECT_EQ(e->reserved_word1, 0u);
        EXPECT_EQ(e->reserved_word2, 0u);
        expect_failures(e->failure_list, want.failures, want.name);

        if (want.type == ELEMENT_STATIC_IMAGE) {
            auto* s = reinterpret_cast<StaticImageElement*>(e);
            EXPECT_EQ(s->image, nullptr);  // not installed yet
            EXPECT_TRUE(all_zero(s->reserved_words, sizeof s->reserved_words));
        } else if (want.type == ELEMENT_ICON) {
            auto* icon = reinterpret_cast<IconElement*>(e);
            EXPECT_EQ(icon->source_var.var_id, want.var_id);
            EXPECT_EQ(icon->source_var.var_ptr, nullptr);
            EXPECT_NE(icon->value_callback, nullptr);
            EXPECT_EQ(icon->image_count, 2u);
            EXPECT_TRUE(all_zero(icon->reserved_words, sizeof icon->reserved_words));
            EXPECT_TRUE(all_zero(icon->host_work, sizeof icon->host_work));
        } else {
            auto* n = reinterpret_cast<NeedleElement*>(e);
            // The comparison serves as the index: variable 61 gives 1, variable 63 gives 0.
            needles[want.var_id == 61] = n;
            EXPECT_EQ(n->source_var.var_id, want.var_id);
            // Covers the rest of the record after the four-byte var_id, the value included.
            EXPECT_TRUE(all_zero(&n->source_var.var_ptr, sizeof(ModuleVar) - 4));
            EXPECT_NE(n->value_callback, nullptr);
            // The reference point repeats the last calibration point, the one for 650 knots.
            EXPECT_EQ(n->reference_point.x, 73);
            EXPECT_EQ(n->reference_point.y, 45);
            EXPECT_EQ(n->calibration_count, 3u);
            EXPECT_TRUE(all_zero(n->reserved_words, sizeof n->reserved_words));
            EXPECT_TRUE(all_zero(n->host_work, sizeof n->host_work));
        }
        if (e->next_list) { EXPECT_EQ(e->next_list[1], nullptr); }
        // The white needle has no next_list, so `e` ends null after the last row. A chain that is
        // too short fails the ASSERT at the top of the loop instead.
        e = e->next_list ? e->next_list[0] : nullptr;
    }
    EXPECT_EQ(e, nullptr) << "the chain goes on past the white needle";

    // Two equal tables, one per needle, and both needles share one failure list.
    ASSERT_TRUE(needles[0] && needles[1]);
    EXPECT_NE(needles[0]->calibration, needles[1]->calibration);
    EXPECT_EQ(needles[0]->header.failure_list, needles[1]->header.failure_list);
    const NonlinearityPoint want[3] = {{144, 23, 0.0, 0.0}, {102, 267, 400.0, 0.0}, {73, 45, 650.0, 0.0}};
    // Comparing bytes takes in the reserved doubles as well as the points.
    for (const NeedleElement* n : needles)
        EXPECT_EQ(std::memcmp(n->calibration, want, sizeof want), 0);
}

TEST(AirspeedRecords, MouseListCarriesOnlyTheHelpId) {
    PanelHost host;
    Gauge* gauge = fixture::load_installed(host, AIRSPEED_MODULE);
    ASSERT_NE(gauge, nullptr);
    ASSERT_EQ(gauge->mouse_lists.size(), 1u);
    const MouseRect* r = gauge->mouse_lists[0].rects;
    // Fields not named here take their defaults, and the memcmp below compares them too, so a
    // stray callback or area in the module's list would fail.
    const MouseRect want[3] = {
        {.rect_type = MOUSE_GROUP_START, .cursor = -1, .help_id = 0xA003},
        {.rect_type = MOUSE_GROUP_END, .cursor = -1},
        {.rect_type = MOUSE_LIST_END, .cursor = -1},
    };
    EXPECT_EQ(std::memcmp(r, want, sizeof want), 0);

    // No click anywhere on the dial reaches a callback.
    for (auto [x, y] : {std::pair{0, 0}, {145, 147}, {291, 295}}) {
        // The points are the top left corner, the needles' centre and the far right column: a size
        // of 293 means a dial 292 pixels wide, so x ends at 291.
        ClickResult result;
        ASSERT_TRUE(host.click(*gauge, x, y, &result).ok());
        EXPECT_FALSE(result.hit);
    }
}

}  // namespace

namespace {

// The plain frame: install hands over the dial and the mouse list, kill
// withdraws the mouse list before the elements.
TEST(AirspeedRecords, LifecycleCallsInOrder) {
    PanelHost host;
    // Loaded but not installed, so that the install below is the test's own and its service calls
    // come first in the log.
    Gauge* gauge = fixture::load(host, AIRSPEED_MODULE);
    ASSERT_NE(gauge, nullptr);
    ElementHeader* dial = gauge->header->element_list[0];
    ASSERT_TRUE(host.install(*gauge).ok());
    // An ASSERT, because the lines below index into the call log.
    ASSERT_EQ(fixture::service_names(host),
              (std::vector<std::string>{"element_list_install", "mouse_list_install", "mouse_list_register"}));
    void* image = reinterpret_cast<StaticImageElement*>(dial)->image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(host.calls()[0].args, (std::vector<uint32_t>{fixture::word(dial), fixture::word(gauge->module->handle)}));
    EXPECT_EQ(host.calls()[1].args[1], fixture::word(gauge->header));
    // frame_install passes the address of the image's `area`, which lies four bytes into the
    // host's image record.
    EXPECT_EQ(host.calls()[1].args[2], fixture::word(image) + 4);

    // Empties the log so that the calls made by kill count from 0 again.
    host.clear_log();
    ASSERT_TRUE(host.kill(*gauge).ok());
    ASSERT_EQ(fixture::service_names(host), (std::vector<std::string>{"mouse_list_unregister", "element_list_kill"}));
    // The services get the root element itself, not the list that holds it.
    EXPECT_EQ(host.calls()[1].args, (std::vector<uint32_t>{fixture::word(dial)}));
}

}  // namespace
