// The named-variable directory shared by the gauges of one host: the partner
// fixture offers "ign1_light" and writes "pump1_ok"; the pump fixture offers
// "pump1_ok" and copies it into "ign1_light".
#include <gtest/gtest.h>

#include "fixture_support.h"

using namespace panelhost;
using namespace fixture;

namespace {

int32_t named_int(const PanelHost& host, const char* name) {
    int32_t v = -12345;
    EXPECT_TRUE(host.read_named_int(name, v)) << name;
    return v;
}

// The ModuleVar a gauge handed to initialize_var_by_name for `name`.
ModuleVar* bound_var(const PanelHost& host, const std::string& name) {
    for (auto it = host.calls().rbegin(); it != host.calls().rend(); ++it)
        if (it->service == "initialize_var_by_name" && it->name == name)
            return reinterpret_cast<ModuleVar*>(uintptr_t(it->args[0]));
    return nullptr;
}

// The partner and the pump loaded and installed as a panel installs them,
// every install before any initialize.
struct Pair {
    Gauge* partner = nullptr;
    Gauge* pump = nullptr;
    explicit operator bool() const { return partner && pump; }
};
Pair installed_pair(PanelHost& host) {
    Pair pair{load(host, PARTNER_FIXTURE), load(host, PUMP_FIXTURE)};
    EXPECT_TRUE(pair && host.install_all().ok());
    return pair;
}

TEST(NamedVariables, TwoModulesMeetThroughTheDirectory) {
    PanelHost host;
    const auto [partner, pump] = installed_pair(host);
    ASSERT_TRUE(partner && pump);
    ASSERT_NE(host.named("ign1_light"), nullptr);
    ASSERT_NE(host.named("pump1_ok"), nullptr);
    EXPECT_EQ(host.named("ign1_light")->type_code, 19u);
    ASSERT_TRUE(host.initialize_all().ok());

    for (int32_t value : {1, 0, -7, 2}) {
        SCOPED_TRACE(value);
        host.set_variable(PARTNER_VAR, value);
        ASSERT_TRUE(host.update(*partner).ok());  // 900 -> pump1_ok
        EXPECT_EQ(named_int(host, "pump1_ok"), value);
        ASSERT_TRUE(host.update(*pump).ok());  // pump1_ok -> ign1_light
        EXPECT_EQ(named_int(host, "ign1_light"), value);
    }

    // Each kill withdraws what its install offered.
    ASSERT_TRUE(host.kill(*partner).ok());
    EXPECT_EQ(host.named("ign1_light"), nullptr);
    EXPECT_NE(host.named("pump1_ok"), nullptr);
    ASSERT_TRUE(host.kill(*pump).ok());
    EXPECT_EQ(host.named("pump1_ok"), nullptr);
}

TEST(NamedVariables, AReloadKillsEveryGaugeBeforeInstallingAnyAndInstallsEveryOneBeforeInitializingAny) {
    // Each fixture binds at initialize the name the other offers at install:
    // a gauge reloaded on its own, before the other is installed again,
    // would find nothing and write nowhere.
    PanelHost host;
    const auto [partner, pump] = installed_pair(host);
    ASSERT_TRUE(partner && pump);
    ASSERT_TRUE(host.initialize_all().ok());
    for (int32_t reload : {1, 2}) {
        SCOPED_TRACE(reload);
        host.clear_log();
        ASSERT_TRUE(host.kill_install({partner, pump}).ok());
        std::vector<std::string> lifecycle;
        for (const ServiceCall& call : host.calls())
            if (call.service == "element_list_kill" || call.service == "element_list_install" ||
                call.service == "element_list_initialize")
                lifecycle.push_back(call.service + (call.caller == partner->header ? " partner" : " pump"));
        EXPECT_EQ(lifecycle, (std::vector<std::string>{"element_list_kill partner", "element_list_kill pump",
                                                         "element_list_install partner", "element_list_install pump",
                                                         "element_list_initialize partner",
                                                         "element_list_initialize pump"}));
        host.set_variable(PARTNER_VAR, 10 + reload);
        ASSERT_TRUE(host.update(*partner).ok());
        EXPECT_EQ(named_int(host, "pump1_ok"), 10 + reload);
        ASSERT_TRUE(host.update(*pump).ok());
        EXPECT_EQ(named_int(host, "ign1_light"), 10 + reload);
    }
}

TEST(NamedVariables, ANameNobodyRegisteredLeavesVarPtrNull) {
    PanelHost host;
    Gauge* pump = load_installed(host, PUMP_FIXTURE);
    ASSERT_NE(pump, nullptr);
    ModuleVar* var = bound_var(host, "ign1_light");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->var_ptr, nullptr);
    ASSERT_TRUE(host.update(*pump).ok());  // and the gauge skips the write
}

// A test offering "ign1_light" itself, and the pump installed, which binds it.
class OfferedLight : public testing::Test {
protected:
    void SetUp() override {
        host.register_named("ign1_light", &light);
        pump = load_installed(host, PUMP_FIXTURE);
        ASSERT_NE(pump, nullptr);
        var = bound_var(host, "ign1_light");
        ASSERT_NE(var, nullptr);
        ASSERT_EQ(var->var_ptr, &light);
    }
    PanelHost host;
    int32_t light = 99;
    Gauge* pump = nullptr;
    ModuleVar* var = nullptr;  // the pump's, bound to `light`
};

TEST_F(OfferedLight, TestsCanOfferAndWriteVariables) {
    ASSERT_TRUE(host.write_named_int("pump1_ok", 42));
    ASSERT_TRUE(host.update(*pump).ok());
    EXPECT_EQ(light, 42);
    EXPECT_FALSE(host.write_named_int("no_such_name", 1));
}

TEST_F(OfferedLight, RebindingAfterUnregisterClearsTheOldAddress) {
    host.unregister_named("ign1_light");
    ASSERT_TRUE(host.initialize(*pump).ok());
    EXPECT_EQ(var->var_ptr, nullptr);
}

TEST(NamedVariables, UnloadingAModuleWithdrawsTheVariablesInsideIt) {
    PanelHost host;
    Module* partner = nullptr;
    ASSERT_TRUE(host.load(PARTNER_FIXTURE, &partner).ok());
    ASSERT_TRUE(host.install(*partner->gauges[0]).ok());
    ASSERT_NE(host.named("ign1_light"), nullptr);
    int32_t mine = 0;
    host.register_named("kept", &mine);
    ASSERT_TRUE(host.unload(*partner).ok());  // no kill first
    EXPECT_EQ(host.named("ign1_light"), nullptr);
    EXPECT_NE(host.named("kept"), nullptr);
}

TEST(NamedVariables, ServiceCallsAreLoggedWithTheirNames) {
    PanelHost host;
    Gauge* partner = load_installed(host, PARTNER_FIXTURE);
    ASSERT_NE(partner, nullptr);
    const ServiceCall* reg = nullptr;
    for (const auto& c : host.calls())
        if (c.service == "register_var_by_name") reg = &c;
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->offset, 0x94u);
    EXPECT_EQ(reg->name, "ign1_light");
    EXPECT_EQ(reg->args[1], 19u);
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(reg->args[0])), host.named("ign1_light")->address);
    EXPECT_EQ(reg->caller, partner->header);
}

}  // namespace
