// The frame's lifecycle callbacks, seen from the host: which services each
// one calls, with which arguments, in which order.
#include <windows.h>

#include <gtest/gtest.h>

#include "fixture_support.h"

using namespace panelhost;
using fixture::word;

namespace {

// Gives each test a host and a loaded gauge of its own, with an empty service log. Tests run a
// callback through the host and then compare the logged calls with addresses read from the gauge
// itself.
class FrameLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        gauge = fixture::load(host, FRAME_FIXTURE);
        ASSERT_NE(gauge, nullptr);
        // The first entry of the gauge's element list, the address the element services are
        // expected to receive.
        root = gauge->header->element_list[0];
        // Drops anything logged during loading, so that index 0 is the first call made by the
        // test.
        host.clear_log();
    }

    // The one call the last callback made, checked to come from this gauge.
    const ServiceCall& only_call() {
        // Returned by reference, so it has to outlive the call. It lets a test with an empty log
        // fail on its expectations instead of reading a missing entry.
        static const ServiceCall none{};
        EXPECT_EQ(host.calls().size(), 1u);
        if (host.calls().empty()) return none;
        EXPECT_EQ(host.calls()[0].caller, gauge->header);
        return host.calls()[0];
    }

    PanelHost host;
    Gauge* gauge = nullptr;
    ElementHeader* root = nullptr;
};

// Checks the three install calls in order, following the values that pass from one to the next:
// the image set during the first call feeds the second, and the list given to the second must
// reappear in the third.
TEST_F(FrameLifecycle, InstallHandsTheRootAndTheInstalledImageToTheHost) {
    ASSERT_TRUE(host.install(*gauge).ok());
    // An ASSERT, because the indexing below needs all three entries to exist.
    ASSERT_EQ(fixture::service_names(host),
              (std::vector<std::string>{"element_list_install", "mouse_list_install", "mouse_list_register"}));
    const auto& calls = host.calls();

    // The root element, never the address of the root list.
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{word(root), word(gauge->module->handle)}));
    EXPECT_NE(calls[0].args[0], word(gauge->header->element_list));

    // image + 4, as element_list_install left `image`: the host record's area,
    // its width first.
    void* image = reinterpret_cast<StaticImageElement*>(root)->image;
    ASSERT_NE(image, nullptr);
    // The list's address is learned from the call itself, then checked by its contents and by its
    // reuse in the register call.
    const uint32_t list = calls[1].args[0];
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{list, word(gauge->header), word(image) + 4}));
    EXPECT_EQ(fixture::u32_at(reinterpret_cast<void*>(calls[1].args[2]), 0), uint32_t(fixture::WIDTH));
    // The list handed over is the gauge's mouse list: a group start carrying the help id.
    EXPECT_EQ(fixture::u32_at(reinterpret_cast<void*>(list), 0), MOUSE_GROUP_START);
    EXPECT_EQ(fixture::u32_at(reinterpret_cast<void*>(list), 24), 0xA003u);

    EXPECT_EQ(calls[2].args, (std::vector<uint32_t>{list, word(gauge->header)}));
    for (const auto& call : calls) EXPECT_EQ(call.caller, gauge->header) << call.service;
}

// A null image has to arrive as 0. Adding the offset without a null check would pass 0 + 4 = 4,
// which no longer reads as null.
TEST_F(FrameLifecycle, InstallPassesNullWhenTheHostLeavesImageNull) {
    // A separate host is needed because the fixture's own is built with default options.
    PanelHost bare(HostOptions{.fill_images = false});
    Gauge* g = fixture::load(bare, FRAME_FIXTURE);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(bare.install(*g).ok());
    ASSERT_EQ(fixture::service_names(bare)[1], "mouse_list_install");
    EXPECT_EQ(bare.calls()[1].args[2], 0u);
}

// One row of the forwarding test. run is a plain function pointer, so the lambdas in the table
// cannot capture anything and get the host and gauge as arguments.
struct Forwarding {
    const char* callback;
    Result (*run)(PanelHost&, Gauge&);
    const char* service;
    std::vector<uint32_t> extra_args;  // after the root element
};

// The three generate rows use 0, all bits set and the top bit with the lowest, so a value that is
// narrowed or altered on its way to the service shows up.
TEST_F(FrameLifecycle, EveryOtherCallbackForwardsTheRootElement) {
    ASSERT_TRUE(host.install(*gauge).ok());
    const Forwarding cases[] = {
        {"query", [](PanelHost& h, Gauge& g) { return h.query(g); }, "element_list_query", {}},
        {"initialize", [](PanelHost& h, Gauge& g) { return h.initialize(g); }, "element_list_initialize", {}},
        {"update", [](PanelHost& h, Gauge& g) { return h.update(g); }, "element_list_update", {}},
        {"draw", [](PanelHost& h, Gauge& g) { return h.draw(g); }, "element_list_plot", {}},
        {"generate 0", [](PanelHost& h, Gauge& g) { return h.generate(g, 0); }, "element_list_generate", {0}},
        {"generate max", [](PanelHost& h, Gauge& g) { return h.generate(g, 0xFFFFFFFF); }, "element_list_generate",
         {0xFFFFFFFF}},
        {"generate sign bit", [](PanelHost& h, Gauge& g) { return h.generate(g, 0x80000001); },
         "element_list_generate", {0x80000001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        // Removes the install calls and those of the previous row; only_call expects exactly one
        // entry.
        host.clear_log();
        Result status = c.run(host, *gauge);
        ASSERT_TRUE(status.ok()) << status.error;
        const ServiceCall& call = only_call();
        EXPECT_EQ(call.service, c.service);
        // For "generate max" this becomes {root, 0xFFFFFFFF}; for "query" it stays {root}.
        std::vector<uint32_t> expected{word(root)};
        expected.insert(expected.end(), c.extra_args.begin(), c.extra_args.end());
        EXPECT_EQ(call.args, expected);
    }
}

TEST_F(FrameLifecycle, KillWithdrawsTheMouseListBeforeTheElements) {
    ASSERT_TRUE(host.install(*gauge).ok());
    // Saved before the log is cleared, since kill must withdraw the very list that install
    // registered.
    const uint32_t list = host.calls()[1].args[0];
    host.clear_log();
    ASSERT_TRUE(host.kill(*gauge).ok());
    ASSERT_EQ(fixture::service_names(host), (std::vector<std::string>{"mouse_list_unregister", "element_list_kill"}));
    EXPECT_EQ(host.calls()[0].args, (std::vector<uint32_t>{list, word(gauge->header)}));
    EXPECT_EQ(host.calls()[1].args, (std::vector<uint32_t>{word(root)}));
}

TEST_F(FrameLifecycle, ReinstallAfterKillRepeatsTheInstallSequence) {
    ASSERT_TRUE(host.install(*gauge).ok());
    // A copy, not a reference: the log is cleared below and filled again by the second install.
    const std::deque<ServiceCall> first = host.calls();
    ASSERT_TRUE(host.kill(*gauge).ok());
    host.clear_log();
    ASSERT_TRUE(host.install(*gauge).ok());
    ASSERT_EQ(host.calls().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(host.calls()[i].service, first[i].service);
        // The image record is new; the third mouse_list_install word follows it.
        if (host.calls()[i].service != "mouse_list_install") {
            EXPECT_EQ(host.calls()[i].args, first[i].args);
        }
    }
    // Read again after the second install, so the expected address comes from the new record and a
    // pointer kept from the first install would fail.
    void* image = reinterpret_cast<StaticImageElement*>(root)->image;
    EXPECT_EQ(host.calls()[1].args[2], word(image) + 4);
}

// The calls are deliberately unbalanced: three deinits come before any init, then five rounds of
// two inits and one deinit make 10 inits against 8 deinits. None of them may call a host service.
TEST_F(FrameLifecycle, ModuleInitAndDeinitMayRunAnyNumberOfTimesInAnyOrder) {
    Module& module = *gauge->module;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(host.call_module_deinit(module).ok());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(host.call_module_init(module).ok());
        ASSERT_TRUE(host.call_module_init(module).ok());
        ASSERT_TRUE(host.call_module_deinit(module).ok());
    }
    EXPECT_TRUE(host.calls().empty());
    // And the gauge works as before.
    ASSERT_TRUE(host.install(*gauge).ok());
    EXPECT_EQ(host.calls().size(), 3u);
}

// The library entry is reached through the module's entry point (DllMain
// itself: the modules link no run-time start-up).
TEST_F(FrameLifecycle, LibraryEntryReturnsTrueForEveryReason) {
    // The module handle is the base address of the loaded image, so the headers can be read in
    // place: e_lfanew leads to the NT headers, whose entry point is an offset from that same base.
    auto base = static_cast<uint8_t*>(gauge->module->handle);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    // With an offset of 0 the call below would jump to the DOS header instead of code.
    ASSERT_NE(nt->OptionalHeader.AddressOfEntryPoint, 0u);
    using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<Entry>(base + nt->OptionalHeader.AddressOfEntryPoint);
    auto module = static_cast<HINSTANCE>(gauge->module->handle);
    // Process attach comes last, so the final notice before the install below is an attach, not a
    // detach.
    const DWORD reasons[] = {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH};
    for (DWORD reason : reasons) EXPECT_EQ(entry(module, reason, nullptr), TRUE) << "reason " << reason;
    // The module is still whole afterwards.
    EXPECT_TRUE(host.install(*gauge).ok());
}

}  // namespace
