// The real gauge modules with one record field broken in each copy
// (break_records.py writes the copies and the table of cases): each must be
// refused with one line naming the record and field, whether the module sits
// at its preferred base or was relocated, and the intact copies still work.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "broken_copies.h"
#include "fixture_support.h"
#include "services/panel_host.h"

using namespace panelhost;

namespace {

using fixture::PREFERRED_BASE;
using fixture::PreferredBaseTaken;

std::string broken_file(const std::string& name) { return std::string(BROKEN_DIR) + "/" + name; }

// One row of cases.tsv. The stage is the step of run_panel expected to refuse the module, or
// "warning" for a module that is accepted with a remark; the words must all occur in that message,
// in any order.
struct Case {
    std::string name, file, module, stage;
    std::vector<std::string> words;
};

std::vector<Case> read_cases() {
    std::vector<Case> cases;
    // Rows have five columns, and the last packs its words with '|' between them, so a word cannot
    // itself contain that character.
    for (const auto& row : fixture::read_table(broken_file("cases.tsv"), 5))
        cases.push_back(Case{row[0], row[1], row[2], row[3], fixture::split(row[4], '|')});
    return cases;
}

// A panel's round for every gauge; the first refusal ends it and names its stage.
struct PanelRun {
    std::string stage;  // where it was refused, empty if it was not
    Result status;
    Module* module = nullptr;
};

// Loads the module and takes its first gauge through the round. The caller tells the outcome from
// stage: empty means every step passed, and status then holds the last result.
PanelRun run_panel(PanelHost& host, const std::string& path) {
    PanelRun r;
    r.status = host.load(path, &r.module);
    // The assignment binds tighter than the comma, so this sets the stage and then returns r.
    if (!r.status) return r.stage = "load", r;
    Gauge& g = *r.module->gauges[0];
    // The steps are wrapped in lambdas so that none runs before its turn; calling them while
    // building the table would go on past a refusal.
    const std::pair<const char*, std::function<Result()>> steps[] = {
        {"install", [&] { return host.install(g); }},
        {"initialize", [&] { return host.initialize(g); }},
        {"update", [&] { return host.update(g); }},
        {"draw", [&] { return host.draw(g); }},
        {"click", [&] { return host.click(g, 10, 10); }},
    };
    for (const auto& [stage, step] : steps) {
        r.status = step();
        if (!r.status) return r.stage = stage, r;
    }
    return r;
}

TEST(BrokenRecords, TheTableIsThere) {
    // Without it every case below would pass by running none.
    EXPECT_FALSE(read_cases().empty()) << broken_file("cases.tsv");
}

TEST(BrokenRecords, EachIsRefusedWithOneLineNamingTheRecordAndField) {
    for (const Case& c : read_cases()) {
        // The broken field must be found at both addresses, since pointers inside a relocated
        // module differ from those stored in its file.
        for (bool relocated : {false, true}) {
            SCOPED_TRACE(c.name + (relocated ? " (relocated)" : " (at its preferred base)"));
            // Declared before the host so that it is destroyed after it: the preferred base stays
            // occupied for as long as the host has the module.
            std::optional<PreferredBaseTaken> taken;
            // If the base could not be occupied the module might load there after all, and the
            // relocated round would test nothing new, so the test stops here.
            if (relocated) { ASSERT_TRUE(taken.emplace().held()); }
            PanelHost host;
            const PanelRun r = run_panel(host, broken_file(c.file));
            if (c.stage == "warning") {
                // Accepted, with one warning line of its install.
                ASSERT_EQ(r.stage, "") << r.status.error;
                const std::vector<std::string>& warnings = r.module->gauges[0]->warnings;
                ASSERT_EQ(warnings.size(), 1u);
                for (const std::string& w : c.words) EXPECT_NE(warnings[0].find(w), std::string::npos) << warnings[0];
                continue;
            }
            EXPECT_EQ(r.stage, c.stage) << r.status.error;
            // Where run_panel met no refusal the error lacks the words, so a broken record that
            // slips through fails here as well as on its stage.
            for (const std::string& w : c.words) EXPECT_NE(r.status.error.find(w), std::string::npos) << r.status.error;
            EXPECT_EQ(r.status.error.find('\n'), std::string::npos) << r.status.error;
            // The system's messages with their inserts filled or dropped.
            EXPECT_EQ(r.status.error.find("%1"), std::string::npos) << r.status.error;
            // After a refused load the host must keep no module, and there is no gauge left for
            // the checks below.
            if (c.stage == "load") {
                EXPECT_TRUE(host.modules().empty());
                continue;
            }
            ASSERT_NE(r.module, nullptr);
            // A Windows module handle is the module's base address, so this confirms that the
            // module sits where the round meant it to.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(r.module->handle) != PREFERRED_BASE, relocated);
            Gauge& g = *r.module->gauges[0];
            // Applies to every refusal after load: the gauge must not count as installed, and a
            // direct draw must be refused too instead of using the broken record.
            EXPECT_FALSE(g.installed);
            EXPECT_FALSE(host.draw(g).ok()) << "drew a gauge whose install was refused";
            // rfind with position 0 matches only at the start, so the message has to begin with
            // the gauge's name.
            EXPECT_EQ(r.status.error.rfind("gauge \"" + g.name + "\": ", 0), 0u) << r.status.error;
        }
    }
}

// The counterpart to the refusals: checks that were too strict, or went wrong on relocated
// addresses, would show up here as a refusal, a warning or a different picture.
TEST(BrokenRecords, IntactCopiesDrawAndClickTheSameAtEitherBase) {
    const struct {
        const char* file;
        const char* module;
        int width, height;
        bool clickable;
    } modules[] = {
        {"intact_airspeed.gau", "airspeed", 292, 296, false},
        {"intact_ignitor.gau", "ignitor", 56, 94, true},
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.file);
        // Indexed by the bool relocated: 0 for the preferred base, 1 for the other.
        std::vector<uint8_t> frames[2];
        for (bool relocated : {false, true}) {
            SCOPED_TRACE(relocated ? "relocated" : "at its preferred base");
            std::optional<PreferredBaseTaken> taken;
            if (relocated) { ASSERT_TRUE(taken.emplace().held()); }
            PanelHost host;
            // Both rounds get the same variables before anything runs; otherwise the two pictures
            // could differ for reasons unrelated to the address.
            host.set_variable(61, 250.0);
            host.set_variable(1, 1.0);
            const PanelRun r = run_panel(host, broken_file(m.file));
            ASSERT_EQ(r.stage, "") << r.status.error;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(r.module->handle) != PREFERRED_BASE, relocated);
            Gauge& g = *r.module->gauges[0];
            EXPECT_EQ(g.warnings, std::vector<std::string>());  // the project's modules warn of nothing
            ClickResult click;
            // A click on a gauge without a click area is still a success; only hit tells whether
            // something was there. run_panel has already clicked once at 10,10.
            ASSERT_TRUE(host.click(g, 20, 40, &click).ok());
            EXPECT_EQ(click.hit, m.clickable);
            // Updated and drawn again so that the compared picture includes the effect of both
            // clicks.
            ASSERT_TRUE(host.update(g).ok());
            ASSERT_TRUE(host.draw(g).ok());
            const Picture& f = host.frame(g);
            EXPECT_EQ(f.width, m.width);
            EXPECT_EQ(f.height, m.height);
            // Copied out because the host, and the frame with it, is gone before the next round
            // begins.
            frames[relocated] = f.rgba;
            ASSERT_TRUE(host.kill(g).ok());
        }
        EXPECT_TRUE(frames[0] == frames[1]) << "the relocated module drew another picture";
    }
}

// The image check, at the edges of the intact airspeed module's sections.
TEST(ModuleImageCheck, RecordsMustLieWhollyInOneSectionWithTheRightsNeeded) {
    PanelHost host;
    Module* module = nullptr;
    ASSERT_TRUE(host.load(broken_file("intact_airspeed.gau"), &module).ok());
    const ModuleImage& image = module->image;
    // Looks a section up by name. When it is missing the failure is recorded and an empty section
    // returned, because a lambda with a return value cannot use the ASSERT macros.
    auto section = [&](const char* name) {
        for (const auto& s : image.sections())
            if (s.name == name) return s;
        ADD_FAILURE() << "no section " << name;
        return ModuleImage::Section{};
    };
    const auto text = section(".text"), data = section(".data"), rdata = section(".rdata");
    // The rows at data.end rely on a gap between the two sections; if .rdata followed directly,
    // the address would belong to it and the expected message would be wrong.
    ASSERT_LT(data.end, rdata.start);  // .data ends before its page does
    auto p = [](uintptr_t a) { return reinterpret_cast<const void*>(a); };
    // The ends are exclusive: 16 bytes from data.end - 16 just fit, and 17 do not. In the wrapping
    // row start plus size overflows to start - 8, so a check comparing only that sum with the end
    // would let it pass.
    const struct {
        const char* what;
        const void* at;
        size_t size;
        ModuleImage::Access need;
        const char* expected;  // empty: allowed
    } cases[] = {
        {"data written", p(data.start), 80, ModuleImage::WRITE, ""},
        {"data up to its last byte", p(data.end - 16), 16, ModuleImage::WRITE, ""},
        {"data one byte past its end", p(data.end - 16), 17, ModuleImage::READ, "runs past the end of section .data"},
        {"past the section's data", p(data.end), 4, ModuleImage::READ, "between the module's sections"},
        {"read-only data read", p(rdata.start), 4, ModuleImage::READ, ""},
        {"read-only data written", p(rdata.start), 4, ModuleImage::WRITE, "in section .rdata, which is not writable"},
        {"code run", p(text.start), 1, ModuleImage::EXECUTE, ""},
        {"data run", p(data.start), 1, ModuleImage::EXECUTE, "in section .data, which is not code"},
        {"headers", p(image.base() + 0x40), 4, ModuleImage::READ, "in the module's headers"},
        {"below the image", p(image.base() - 4), 4, ModuleImage::READ, "outside the module's image"},
        {"at its end", p(image.end()), 4, ModuleImage::READ, "outside the module's image"},
        {"wrapping round", p(data.start), size_t(0) - 8, ModuleImage::READ, "runs past the end"},
        {"null", nullptr, 4, ModuleImage::READ, "is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = image.check(c.at, c.size, c.need);
        if (!*c.expected)
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    }
}

// The three records first added fill bytes 0 to 87, 88 to 167 and 168 to 203 without a gap, so the
// offsets below can be read against those borders.
TEST(RecordMapKinds, RecordsOfOneKindMayShareButNotAcrossKinds) {
    uint8_t memory[256] = {};
    RecordMap map;
    ASSERT_EQ(map.add(memory, 88, RecordMap::GAUGE_HEADER, "the header"), "");
    ASSERT_EQ(map.add(memory + 88, 80, RecordMap::ELEMENT, "static image 1"), "");
    ASSERT_EQ(map.add(memory + 168, 36, RecordMap::FAILURE_LIST, "failures A"), "");
    // Sharing depends on the kind: a failure list may be added again from its middle, at 180, but
    // an element starting inside another, at 92, clashes although both are elements. The list at
    // 84 to 91 touches both the header and the image, and the header is the one named.
    const struct {
        const char* what;
        size_t offset, size;
        RecordMap::Kind kind;
        const char* clash;  // empty: allowed
    } cases[] = {
        {"the same failure list again", 168, 36, RecordMap::FAILURE_LIST, ""},
        {"the tail of that failure list", 180, 24, RecordMap::FAILURE_LIST, ""},
        {"the same element again", 88, 80, RecordMap::ELEMENT, ""},
        {"an element inside another", 92, 60, RecordMap::ELEMENT, "static image 1"},
        {"a calibration over a failure list", 170, 24, RecordMap::CALIBRATION, "failures A"},
        {"a list in the header's last word", 84, 8, RecordMap::ELEMENT_LIST, "the header"},
        {"a list right after the failure list", 204, 8, RecordMap::ELEMENT_LIST, ""},
    };
    // The map is not reset between rows, so accepted records stay in it and a new row must allow
    // for those before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map.add(memory + c.offset, c.size, c.kind, "new"), c.clash);
    }
    // Offset 100 lies inside the image at 88 to 167. Asked on behalf of a list it names that
    // image, and asked on behalf of an element it gives an empty string, because the kinds agree.
    EXPECT_EQ(map.other_kind_at(memory + 100, RecordMap::ELEMENT_LIST), "static image 1");
    EXPECT_EQ(map.other_kind_at(memory + 100, RecordMap::ELEMENT), "");
}

}  // namespace
