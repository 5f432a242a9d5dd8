// Callbacks that leave the stack pointer moved (cdecl where stdcall is due):
// the call thunk on its own, then the host naming the gauge, element and
// callback, and going on working afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "fixture_support.h"
#include "module/call_thunk.h"

using namespace panelhost;
using namespace fixture;

namespace {

// Callees of both conventions, and one that removes more than it gets.
uint32_t __stdcall std_two(uint32_t a, uint32_t b) { return a * 10 + b; }
// With 1 and 2 this gives 12, and swapped arguments would give 21, so the result shows their order
// too. A cdecl callee removes nothing on return, so two words of 4 bytes stay on the stack: the -8
// in the table.
uint32_t __cdecl cdecl_two(uint32_t a, uint32_t b) { return a * 10 + b; }
// Removes 12 bytes on return. Given two words, 8 bytes, it leaves ESP 12 - 8 = 4 high.
uint32_t __stdcall std_three(uint32_t a, uint32_t b, uint32_t c) { return a * 100 + b * 10 + c; }
uint32_t __stdcall std_none() { return 7; }
// Takes its double by address, so that the argument is a single 32-bit word like the others; the
// result comes back in ST(0), not EAX.
double __stdcall std_value(const double* v) { return *v * 2; }
double __cdecl cdecl_value(const double* v) { return *v * 2; }

// A template, so that functions of either convention and any signature pass as the plain address
// the thunk takes.
template <typename F>
const void* code(F* f) {
    return reinterpret_cast<const void*>(f);
}

TEST(CallThunk, MeasuresWhereTheCalleeLeavesTheStackPointer) {
    const double half = 0.25;
    // The callee reads through this address, so `half` has to outlive the calls below.
    const uint32_t at_half = word(&half);
    const struct {
        const char* what;
        const void* callee;
        std::vector<uint32_t> args;
        bool returns_float;
        // In bytes, against where a stdcall callee of these arguments would leave ESP: negative is
        // low (arguments left behind), positive is high (too much removed).
        int32_t moved;
        uint32_t word;   // EAX, for word callees
        double value;    // ST(0), for float callees
        const char* fault;  // in stack_fault's text, empty when ESP was kept
    } cases[] = {
        {"stdcall, two arguments in order", code(std_two), {1, 2}, false, 0, 12, 0, ""},
        {"cdecl, two arguments left behind", code(cdecl_two), {1, 2}, false, -8, 12, 0,
         "left ESP 8 bytes low: its arguments stayed on the stack, as a cdecl function leaves them"},
        {"stdcall taking three, given two", code(std_three), {1, 2}, false, 4, 0, 0,
         "left ESP 4 bytes high: it removed more than its 8 bytes of arguments"},
        {"no arguments", code(std_none), {}, false, 0, 7, 0, ""},
        {"stdcall returning a float", code(std_value), {at_half}, true, 0, 0, 0.5, ""},
        {"cdecl returning a float", code(cdecl_value), {at_half}, true, -4, 0, 0.5,
         "its argument stayed on the stack, as a cdecl function leaves it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 3; ++round) {  // the host's stack is whole again each time
            ThunkResult r{};
            panelhost_call_thunk(c.callee, c.args.data(), uint32_t(c.args.size()), c.returns_float, &r);
            EXPECT_EQ(r.esp_moved, c.moved);
            if (c.returns_float) {
                // Exact comparison holds: 0.25 and its double 0.5 are both exact in binary.
                EXPECT_EQ(r.value, c.value);
            } else if (c.moved <= 0) {  // a callee given too few arguments read garbage
                EXPECT_EQ(r.word, c.word);
            }
            const std::string fault = stack_fault(r, c.args.size());
            // Every string contains the empty one, so a search would pass whatever the fault said;
            // a kept ESP needs the comparison with "".
            if (!*c.fault)
                EXPECT_EQ(fault, "");
            else
                EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
}

std::string fixture_file(const char* name) { return std::string(FIXTURE_DIR) + "/" + name; }

TEST(StackCheck, ACallbackLeavingEspMovedIsNamedAndTheHostGoesOn) {
    const struct {
        const char* module;
        const char* what;
        // What should set off the faulty callback once the gauge is installed and initialized.
        std::function<Result(PanelHost&, Gauge&)> step;
        std::vector<std::string> words;
    } cases[] = {
        {"fault_cdecl_callbacks.gau", "value callback at update",
         [](PanelHost& h, Gauge& g) { return h.update(g); },
         {"gauge \"Frame Fixture\": needle 8300: value_callback left ESP 4 bytes low", "cdecl"}},
        {"fault_cdecl_callbacks.gau", "value callback at the first draw",
         [](PanelHost& h, Gauge& g) { return h.draw(g); },
         {"gauge \"Frame Fixture\": needle 8300: value_callback left ESP 4 bytes low"}},
        {"fault_cdecl_callbacks.gau", "mouse callback of click area B",
         [](PanelHost& h, Gauge& g) { return h.click(g, 30, 12); },
         {"gauge \"Frame Fixture\": mouse list record 2 (click area 20,10 20x10): mouse_callback left ESP 8 bytes low",
          "cdecl"}},
        {"fault_cdecl_install.gau", "install callback",
         [](PanelHost&, Gauge&) { return Result{}; },  // install itself is the step
         {"gauge \"Frame Fixture\": install callback left ESP 4 bytes low", "cdecl"}},
    };
    // A new host for each row, so that no gauge or state of an earlier fault is carried into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PanelHost host;
        Gauge* gauge = load(host, fixture_file(c.module));
        ASSERT_NE(gauge, nullptr);
        Result s = host.install(*gauge);
        // Each step runs only if the one before succeeded, so `s` keeps the first failure. In the
        // install row that is install's own, and neither initialize nor the row's step runs; the
        // words then tell whether the expected callback was the one blamed.
        if (s) s = host.initialize(*gauge);
        if (s) s = c.step(host, *gauge);
        ASSERT_FALSE(s.ok()) << "the moved stack pointer went unnoticed";
        for (const std::string& w : c.words) EXPECT_NE(s.error.find(w), std::string::npos) << s.error;
        EXPECT_EQ(s.error.find('\n'), std::string::npos) << s.error;
        // Without a completed install there is nothing to click or kill.
        if (!gauge->installed) continue;
        // The rest of the gauge still runs: click area A is stdcall.
        ClickResult a;
        // x = 15 is left of click area B, which starts at 20, so this click does not reach the
        // cdecl callback.
        ASSERT_TRUE(host.click(*gauge, 15, 8, &a).ok());
        EXPECT_TRUE(a.hit);
        EXPECT_EQ(a.result, CLICK_A_RESULT);
        EXPECT_TRUE(host.kill(*gauge).ok());
    }
}

// The counterpart of the faulty modules: a check that blamed correct callbacks as well would pass
// the test above but fail here.
TEST(StackCheck, TheSameGaugeWithStdcallCallbacksPasses) {
    PanelHost host;
    Gauge* gauge = load_installed(host, FRAME_FIXTURE);
    ASSERT_NE(gauge, nullptr);
    // Set before the update, which is when the value callback is called.
    host.set_variable(NEEDLE_VAR, 42.5);
    EXPECT_TRUE(host.update(*gauge).ok());
    EXPECT_TRUE(host.draw(*gauge).ok());
    EXPECT_EQ(gauge->elements[find_element(*gauge, NEEDLE_ID)].shown, 42.5);  // ST(0) came through
    ClickResult b;
    // The same point as in the faulty row: 30,12 lies inside 20,10 20x10, so B's callback is the
    // one that answers.
    ASSERT_TRUE(host.click(*gauge, 30, 12, &b).ok());
    EXPECT_EQ(b.result, CLICK_B_RESULT);
}

}  // namespace
