// What the module layer reads of a mapped image besides its checks: the DLLs
// it imports from, and the sizes of its resources' data added up, each set
// against what Windows itself says of the same module.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/words.h"
#include "fixture_support.h"
#include "module/directory_check.h"
#include "module/resource_check.h"

using namespace panelhost;

namespace {

// Every resource's size, as the system's own look-ups find them.
uint64_t resource_sizes(HMODULE module) {
    struct Walk {
        static BOOL CALLBACK language(HMODULE m, LPCSTR type, LPCSTR name, WORD language, LONG_PTR total) {
            HRSRC found = FindResourceExA(m, type, name, language);
            *reinterpret_cast<uint64_t*>(total) += found ? SizeofResource(m, found) : 0;
            return TRUE;
        }
        static BOOL CALLBACK name(HMODULE m, LPCSTR type, LPSTR name, LONG_PTR total) {
            return EnumResourceLanguagesA(m, type, name, language, total);
        }
        static BOOL CALLBACK type(HMODULE m, LPSTR type, LONG_PTR total) {
            return EnumResourceNamesA(m, type, name, total);
        }
    };
    uint64_t total = 0;
    EnumResourceTypesA(module, Walk::type, LONG_PTR(&total));
    return total;
}

bool names(const std::vector<std::string>& dlls, const char* dll) {
    return std::any_of(dlls.begin(), dlls.end(), [dll](const std::string& d) { return same_ignoring_case(d, dll); });
}

TEST(ImageReading, TheResourcesDataAddsUpAsWindowsSizesIt) {
    PanelHost host;
    for (const char* path : {FRAME_FIXTURE, PARTNER_FIXTURE, PUMP_FIXTURE}) {
        SCOPED_TRACE(path);
        Module* module = nullptr;
        ASSERT_TRUE(host.load(path, &module).ok());
        uint64_t payload = 0;
        EXPECT_EQ(check_resources(module->image, &payload), "");
        EXPECT_GT(payload, 0u);
        EXPECT_EQ(payload, resource_sizes(HMODULE(module->handle)));
    }
}

TEST(ImageReading, TheDllsImportedAreThoseTheDescriptorsName) {
    // A fixture module imports nothing; this program, as every program the
    // cross compiler links, imports KERNEL32 and the C run-time, and what
    // it imports is loaded in it.
    PanelHost host;
    Module* module = nullptr;
    ASSERT_TRUE(host.load(FRAME_FIXTURE, &module).ok());
    std::string error = "not walked";
    EXPECT_EQ(imported_dlls(module->image, error), std::vector<std::string>{});
    EXPECT_EQ(error, "");

    ModuleImage self;
    ASSERT_EQ(self.read(GetModuleHandleA(nullptr)), "");
    const std::vector<std::string> dlls = imported_dlls(self, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(names(dlls, "kernel32.dll") && names(dlls, "msvcrt.dll")) << testing::PrintToString(dlls);
    for (const std::string& dll : dlls) EXPECT_NE(GetModuleHandleA(dll.c_str()), nullptr) << dll;
}

}  // namespace
