// The host running out of memory inside a service a gauge called: the
// allocation's exception must not unwind through the gauge's frames (which
// would end the process through abort()), but fail that service in one line.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include "fixture_support.h"
#include "iat_patch.h"

using namespace panelhost;

namespace {

// The test's own malloc (the host is linked into it), refusing blocks of at
// least `refuse_from` bytes.
using MallocFn = void*(__cdecl*)(size_t);
MallocFn real_malloc = nullptr;
size_t refuse_from = SIZE_MAX;

void* __cdecl scarce_malloc(size_t bytes) { return bytes >= refuse_from ? nullptr : real_malloc(bytes); }

class ScarceMemory {
public:
    explicit ScarceMemory(size_t from) {
        real_malloc = reinterpret_cast<MallocFn>(
            iat_patch(GetModuleHandleA(nullptr), "msvcrt.dll", "malloc", reinterpret_cast<void*>(&scarce_malloc)));
        refuse_from = from;
    }
    ~ScarceMemory() {
        refuse_from = SIZE_MAX;
        if (real_malloc) iat_patch(GetModuleHandleA(nullptr), "msvcrt.dll", "malloc", reinterpret_cast<void*>(real_malloc));
    }
    bool attached() const { return real_malloc != nullptr; }
};

TEST(OutOfMemory, AServiceThatCannotAllocateFailsAndTheHostGoesOn) {
    PanelHost host;
    Gauge* gauge = fixture::load(host, FRAME_FIXTURE);
    ASSERT_NE(gauge, nullptr);
    Result refused;
    {
        // The background's picture is the largest block an install asks for.
        ScarceMemory scarce(size_t(fixture::WIDTH) * fixture::HEIGHT * 4);
        ASSERT_TRUE(scarce.attached()) << "the test does not import malloc from msvcrt.dll by name";
        refused = host.install(*gauge);
    }
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, "gauge \"Frame Fixture\": element_list_install: out of memory");
    EXPECT_FALSE(gauge->installed);
    // With memory again, the same host installs and draws the gauge.
    ASSERT_TRUE(host.install(*gauge).ok());
    ASSERT_TRUE(host.draw(*gauge).ok());
    EXPECT_EQ(host.frame(*gauge).pixel(50, 40), fixture::GREY);
}

}  // namespace
