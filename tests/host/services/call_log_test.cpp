// The call log and the key events keep their most recent entries only, in
// order, so that a long run stays flat in memory.
#include <gtest/gtest.h>

#include "fixture_support.h"

using namespace panelhost;
using namespace fixture;

namespace {

TEST(CallLog, KeepsTheMostRecentCallsAndKeyEventsInOrder) {
    const struct {
        size_t call_limit, key_limit;
    } cases[] = {{8, 4}, {1, 1}, {0, 0}, {DEFAULT_LOG_LIMIT, DEFAULT_LOG_LIMIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "limits " << c.call_limit << ", " << c.key_limit);
        PanelHost host(HostOptions{.call_log_limit = c.call_limit, .key_event_limit = c.key_limit});
        Gauge* gauge = load_installed(host, FRAME_FIXTURE);
        ASSERT_NE(gauge, nullptr);
        host.clear_log();
        // Each generate is one call whose second word is its value; each
        // click on area A two key events (A_X, x) and (A_Y, y) and two calls.
        const uint32_t generates = 2 * DEFAULT_LOG_LIMIT + 5;
        for (uint32_t v = 0; v < generates; ++v) ASSERT_TRUE(host.generate(*gauge, v).ok());
        const int clicks = 3;
        for (int i = 0; i < clicks; ++i) ASSERT_TRUE(host.click(*gauge, 10 + i, 5).ok());

        const size_t made = generates + 2 * clicks;
        ASSERT_EQ(host.calls().size(), std::min(made, c.call_limit));
        for (size_t i = 0; i < host.calls().size(); ++i) {
            // Counted back from the last call made.
            const size_t back = host.calls().size() - i;
            const ServiceCall& call = host.calls()[i];
            if (back <= 2 * clicks) {
                EXPECT_EQ(call.service, "trigger_key_event");
            } else {
                EXPECT_EQ(call.service, "element_list_generate");
                EXPECT_EQ(call.args[1], generates - (back - 2 * clicks));
            }
        }
        const size_t events = 2 * clicks;
        ASSERT_EQ(host.key_events().size(), std::min(events, c.key_limit));
        EXPECT_EQ(host.key_events_dropped(), events - host.key_events().size());
        for (size_t i = 0; i < host.key_events().size(); ++i) {
            const size_t n = events - host.key_events().size() + i;  // which event of the clicks
            EXPECT_EQ(host.key_events()[i].event, n % 2 ? CLICK_A_Y : CLICK_A_X);
            EXPECT_EQ(host.key_events()[i].parameter, n % 2 ? 5u : uint32_t(10 + n / 2));
        }
        host.clear_log();
        EXPECT_TRUE(host.calls().empty());
        EXPECT_TRUE(host.key_events().empty());
        EXPECT_EQ(host.key_events_dropped(), 0u);
    }
}

}  // namespace
