// The real gauge modules with one thing the loader follows broken in each
// copy (break_headers.py writes the copies and the table of cases): each is
// refused with one line naming the directory, table or entry, at the
// preferred base and where the loader would have to relocate it, and from
// the file, before LoadLibrary, wherever the loader would read it.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "broken_copies.h"
#include "iat_patch.h"
#include "services/panel_host.h"

using namespace panelhost;

namespace {

std::string copy_file(const std::string& name) { return std::string(HEADERS_DIR) + "/" + name; }

struct Case {
    std::string name, file, stage;   // stage: "file", "image", "loader", "loads" or "hangs"
    std::vector<std::string> words;  // of the refusal
};

std::vector<Case> read_cases() {
    std::vector<Case> cases;
    for (const auto& row : fixture::read_table(copy_file("cases.tsv"), 5))
        cases.push_back({row[0], row[1], row[3], row[4].empty() ? std::vector<std::string>{} : fixture::split(row[4], '|')});
    return cases;
}

// Every LoadLibraryA the host makes, counted on its way to the system.
int loads = 0;
void* system_load_library = nullptr;
HMODULE WINAPI counted_load_library(LPCSTR name) {
    ++loads;
    return reinterpret_cast<HMODULE(WINAPI*)(LPCSTR)>(system_load_library)(name);
}

class CountedLoads {
public:
    CountedLoads() {
        system_load_library = iat_patch(GetModuleHandleA(nullptr), "kernel32.dll", "LoadLibraryA",
                                        reinterpret_cast<void*>(&counted_load_library));
    }
    ~CountedLoads() {
        if (system_load_library) iat_patch(GetModuleHandleA(nullptr), "kernel32.dll", "LoadLibraryA", system_load_library);
    }
    bool counting() const { return system_load_library != nullptr; }
};

TEST(BrokenHeaders, TheTableIsThere) { EXPECT_FALSE(read_cases().empty()) << copy_file("cases.tsv"); }

TEST(BrokenHeaders, EachIsRefusedInOneLineBeforeTheLoaderReadsIt) {
    CountedLoads counted;
    ASSERT_TRUE(counted.counting());
    for (const Case& c : read_cases()) {
        if (c.stage == "hangs") continue;  // the command line's, under the watchdog
        for (bool relocated : {false, true}) {
            SCOPED_TRACE(c.name + (relocated ? " (to be relocated)" : " (at its preferred base)"));
            std::optional<fixture::PreferredBaseTaken> taken;
            if (relocated) { ASSERT_TRUE(taken.emplace().held()); }
            PanelHost host;
            Module* module = nullptr;
            loads = 0;
            const Result s = host.load(copy_file(c.file), &module);
            EXPECT_EQ(loads, c.stage == "file" ? 0 : 1);
            if (c.stage == "loads") {
                ASSERT_TRUE(s.ok()) << s.error;
                EXPECT_EQ(reinterpret_cast<uintptr_t>(module->handle) != fixture::PREFERRED_BASE, relocated);
                continue;
            }
            ASSERT_FALSE(s.ok());
            EXPECT_TRUE(host.modules().empty());
            EXPECT_EQ(s.error.rfind(copy_file(c.file) + ": ", 0), 0u) << s.error;
            for (const std::string& w : c.words) EXPECT_NE(s.error.find(w), std::string::npos) << s.error;
            EXPECT_EQ(s.error.find('\n'), std::string::npos) << s.error;
        }
    }
}

}  // namespace
