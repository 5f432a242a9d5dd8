// panelhost: previews and scripts gauge modules headlessly.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_numbers.h"
#include "panel_host.h"

using namespace panelhost;

namespace {

// Goes to stdout for --help and to stderr after a usage error. The 10000 under --print-keys is
// KEY_EVENTS_KEPT written out by hand, so the two must change together.
const char USAGE[] =
    "usage: panelhost MODULE.gau [MODULE.gau...] [options]\n"
    "Loads the modules, installs and initializes every gauge, runs the steps\n"
    "below in the order given, then kills and unloads.\n"
    "  --provide NAME=VALUE  host registers a 4-byte variable NAME before install\n"
    "  --set ID=VALUE        set host variable ID (0 to 4294967295) to a number\n"
    "  --var NAME=VALUE      write a registered 4-byte named variable\n"
    "  --update N            N times (0 to 1000000000): update, then draw, every gauge\n"
    "  --generate VALUE      generate every gauge with a 32-bit unsigned value\n"
    "  --query               query every gauge\n"
    "  --gauge N             pick gauge N (1-based, load order) for --click and --png\n"
    "  --click X,Y           click pixel (X, Y) of the picked gauge (32-bit signed)\n"
    "  --png OUT.png         draw the picked gauge and write its frame\n"
    "  --kill-install        kill, install and initialize every gauge again\n"
    "  --wait MS             pause MS milliseconds (0 to 600000; lets a sound play out)\n"
    "  --trace               print every callback and service call\n"
    "  --print-vars          print the named variables at the end\n"
    "  --print-keys          print the key events at the end (the last 10000)\n"
    "  --sound OUT.wav       (the ./panelhost wrapper under Wine) write what the gauges play\n"
    "Numbers are decimal, or hexadecimal after 0x; a 4-byte VALUE is -2147483648\n"
    "to 4294967295; a host variable's VALUE may also be inf, -inf or nan.\n"
    "With no --update, --click or --png step, one update and draw is run.\n"
    "A mouse callback gets the clicked pixel's x and y as its two arguments.\n"
    "Exit status: 0 done, 1 error (also out of memory), 2 usage, 3 call into a\n"
    "slot the host lacks, 4 a fault (exception) while running.\n";

// --print-keys prints at most this many, the most recent.
constexpr size_t KEY_EVENTS_KEPT = 10000;

// An option with its value still as typed; the value stays empty for --query and --kill-install.
// Apart from --provide, a value is parsed only when its step's turn comes, so a malformed one is
// reported after the earlier steps have run.
struct Step {
    std::string option;
    std::string value;
};

// Returns the exit status for run() to pass on, so a caller can report and leave in one statement.
int usage_error(const std::string& message) {
    fprintf(stderr, "panelhost: %s\n%s", message.c_str(), USAGE);
    return 2;
}

// ": why", or nothing when the value had not even the form asked for.
std::string because(const std::string& why) { return why.empty() ? std::string() : ": " + why; }

// stdout is flushed first so that what the steps printed comes out ahead of the error line.
int error(const std::string& message) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: %s\n", message.c_str());
    return 1;
}

// Cuts at the first separator only: "A=B=C" gives "A" and "B=C". An empty left side is refused,
// but "A=" succeeds with an empty right side, which is left to the number parser to judge. On
// failure `a` and `b` keep their old contents.
bool split(const std::string& s, char sep, std::string& a, std::string& b) {
    size_t at = s.find(sep);
    if (at == std::string::npos || at == 0) return false;
    a = s.substr(0, at);
    b = s.substr(at + 1);
    return true;
}

// Sorts the arguments into modules, flags and steps, then takes the gauges through provide, load,
// install, initialize, the steps in order, kill and unload. The result is the exit status; the
// first failure returns at once.
int run(int argc, char** argv) {
    std::vector<std::string> modules;
    std::vector<Step> steps;
    bool trace = false, print_vars = false, print_keys = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        // Flags hold for the whole run wherever they stand, unlike the steps, whose order counts.
        if (arg == "--trace") trace = true;
        else if (arg == "--print-vars") print_vars = true;
        else if (arg == "--print-keys") print_keys = true;
        else if (arg == "--query" || arg == "--kill-install") steps.push_back({arg, {}});
        else if (arg == "--provide" || arg == "--set" || arg == "--var" || arg == "--update" || arg == "--generate" ||
                 arg == "--gauge" || arg == "--click" || arg == "--png" || arg == "--wait" || arg == "--sound") {
            // The next argument is taken as the value whatever it looks like, so "--click -5,10"
            // works and a value may itself begin with "--".
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            steps.push_back({arg, argv[++i]});
        } else if (arg.rfind("--", 0) == 0) return usage_error("unknown option " + arg);
        else modules.push_back(arg);
    }
    if (modules.empty()) return usage_error("no module given");
    // The option is accepted by the parser above only to get this message instead of "unknown
    // option". The check comes before the host exists, so no module has been loaded yet.
    for (const Step& s : steps)
        if (s.option == "--sound")
            return usage_error("--sound belongs to the ./panelhost wrapper, which points Wine's sound output at the "
                               "file; run directly, panelhost.exe plays through the system's sound device");

    // Nothing here reads the call log (--trace streams it), and key events are
    // kept only as far as --print-keys shows them.
    PanelHost host(HostOptions{.fill_images = true,
                               .trace = trace ? stdout : nullptr,
                               .call_log_limit = 0,
                               .key_event_limit = print_keys ? KEY_EVENTS_KEPT : 0});
    std::vector<int32_t> provided;  // host-owned named variables
    // The host is given the address of each element, so the vector must not move them. There are
    // at most as many --provide options as steps, so with this room push_back() never reallocates.
    provided.reserve(steps.size());
    // A pass of its own ahead of loading, so that the variables exist before any gauge is
    // installed, even if --provide comes last on the command line.
    for (const Step& s : steps) {
        if (s.option != "--provide") continue;
        std::string name, value, why;
        int64_t v = 0;
        // An empty string from parse_integer() means success. When split() fails the parser is not
        // called, `why` stays empty and the message gives no reason.
        if (!split(s.value, '=', name, value) || !(why = parse_integer(value, WORD_VALUE, v)).empty())
            return usage_error("--provide wants NAME=VALUE, not " + s.value + because(why));
        // Going through uint32_t keeps the low 32 bits, so 4294967295 and -1 both store -1.
        provided.push_back(int32_t(uint32_t(v)));
        host.register_named(name, &provided.back());
    }

    for (const std::string& path : modules)
        if (Status s = host.load(path); !s) return error(s.error);
    auto install_all = [&]() -> Status {
        // The status is held back until the warnings are printed, so a failed install still shows
        // them.
        Status s = host.for_all(&PanelHost::install);
        for (Gauge* g : host.gauges())
            for (const std::string& w : g->warnings) fprintf(stderr, "panelhost: warning: %s\n", w.c_str());
        return s;
    };
    if (Status s = install_all(); !s) return error(s.error);
    if (Status s = host.for_all(&PanelHost::initialize); !s) return error(s.error);

    // Updates are run for all gauges before the first draw, and a failed update skips the drawing.
    auto step_all = [&]() -> Status {
        if (Status s = host.for_all(&PanelHost::update); !s) return s;
        return host.for_all(&PanelHost::draw);
    };
    // Whether an --update, --click or --png step has been run; if none has, one update and draw is
    // made at the end.
    bool stepped = false;
    Gauge* picked = host.gauges().front();
    for (const Step& s : steps) {
        const std::string& o = s.option;
        if (o == "--provide") continue;
        if (o == "--set") {
            std::string id, value, why;
            int64_t n = 0;
            double v = 0;
            // The `||` chain stops at the first bad part, so `why` explains that one: for "x=abc"
            // it speaks of the ID, not of the value.
            if (!split(s.value, '=', id, value) || !(why = parse_integer(id, VARIABLE_ID, n)).empty() ||
                !(why = parse_real(value, v)).empty())
                return usage_error("--set wants ID=VALUE, not " + s.value + because(why));
            host.set_variable(uint32_t(n), v);
        } else if (o == "--var") {
            std::string name, value, why;
            int64_t v = 0;
            if (!split(s.value, '=', name, value) || !(why = parse_integer(value, WORD_VALUE, v)).empty())
                return usage_error("--var wants NAME=VALUE, not " + s.value + because(why));
            // A well-formed name that nobody has registered is an error of the run, status 1, not
            // of usage, status 2.
            if (!host.write_named_int(name, int32_t(uint32_t(v))))
                return error("no variable named \"" + name + "\" is registered");
        } else if (o == "--update") {
            int64_t n = 0;
            if (std::string why = parse_integer(s.value, UPDATE_COUNT, n); !why.empty())
                return usage_error("--update wants a count: " + why);
            for (int64_t k = 0; k < n; ++k)
                if (Status st = step_all(); !st) return error(st.error);
            // Set for a count of 0 too, so "--update 0" alone also turns off the update and draw
            // at the end.
            stepped = true;
        } else if (o == "--generate") {
            int64_t v = 0;
            if (std::string why = parse_integer(s.value, UNSIGNED_WORD, v); !why.empty())
                return usage_error("--generate wants a 32-bit value: " + why);
            for (Gauge* g : host.gauges())
                if (Status st = host.generate(*g, uint32_t(v)); !st) return error(st.error);
        } else if (o == "--query") {
            if (Status st = host.for_all(&PanelHost::query); !st) return error(st.error);
        } else if (o == "--gauge") {
            int64_t n = 0;
            // The range is made here because its upper end is known only after loading: with three
            // gauges it is 1 to 3, and the subtraction below turns that into index 0 to 2.
            const IntegerRange loaded{1, int64_t(host.gauges().size()), "a loaded gauge's number"};
            if (std::string why = parse_integer(s.value, loaded, n); !why.empty())
                return usage_error("--gauge wants a gauge: " + why);
            picked = host.gauges()[size_t(n - 1)];
        } else if (o == "--click") {
            std::string xs, ys, why;
            int64_t x = 0, y = 0;
            // "12,34" gives x 12 and y 34; "12" has no comma, so neither number is parsed.
            if (!split(s.value, ',', xs, ys) || !(why = parse_integer(xs, PIXEL, x)).empty() ||
                !(why = parse_integer(ys, PIXEL, y)).empty())
                return usage_error("--click wants X,Y, not " + s.value + because(why));
            ClickResult result;
            // A click that meets no click area is not a failure: the status is good, `hit` is
            // false, and the run goes on.
            if (Status st = host.click(*picked, int32_t(x), int32_t(y), &result); !st) return error(st.error);
            if (result.hit)
                printf("click %d,%d on \"%s\": mouse callback returned %d\n", int(x), int(y), picked->name.c_str(),
                       int(result.result));
            else
                printf("click %d,%d on \"%s\": no click area\n", int(x), int(y), picked->name.c_str());
            stepped = true;
        } else if (o == "--png") {
            // A picture wanted before any step gets one update and draw of all gauges first. After
            // "--update 3" there is no fourth update, only the draw below.
            if (!stepped)
                if (Status st = step_all(); !st) return error(st.error);
            // Drawn anew without an update, so the file reflects --set, --var or --click steps
            // made since the last draw.
            if (Status st = host.draw(*picked); !st) return error(st.error);
            if (Status st = host.write_png(*picked, s.value); !st) return error(st.error);
            stepped = true;
        } else if (o == "--wait") {
            int64_t ms = 0;
            if (std::string why = parse_integer(s.value, WAIT_MS, ms); !why.empty())
                return usage_error("--wait wants milliseconds: " + why);
            // The range limits the wait to 600000, which fits a DWORD. This thread sleeps through
            // it, so no step updates or draws a gauge meanwhile.
            Sleep(DWORD(ms));
        } else if (o == "--kill-install") {
            // `stepped` is left alone: with this as the only step, the reinstalled gauges still
            // get the update and draw at the end.
            if (Status st = host.for_all(&PanelHost::kill); !st) return error(st.error);
            if (Status st = install_all(); !st) return error(st.error);
            if (Status st = host.for_all(&PanelHost::initialize); !st) return error(st.error);
        }
    }
    // Comes after all the steps, so a run with only --set or --var draws with those values in
    // place.
    if (!stepped)
        if (Status st = step_all(); !st) return error(st.error);
    // Named variables as the run left them, before kill withdraws any.
    if (print_vars) {
        // Values are printed signed, so one written as 4294967295 shows as -1. A variable that
        // cannot be read is passed over.
        for (auto& [name, v] : host.named_variables()) {
            int32_t value = 0;
            if (host.read_named_int(name, value)) printf("var %s = %d\n", name.c_str(), int(value));
        }
    }
    for (Gauge* g : host.gauges())
        if (Status st = host.kill(*g); !st) return error(st.error);
    // Printed after the kills, so that key events sent during them are included.
    if (print_keys) {
        // With 10003 events the line tells of 3 not kept, and the last 10000 follow.
        if (host.key_events_dropped())
            printf("key events: %u earlier ones not kept; the last %u follow\n", unsigned(host.key_events_dropped()),
                   unsigned(host.key_events().size()));
        for (const KeyEvent& k : host.key_events())
            printf("key event 0x%X (%u), parameter %u\n", unsigned(k.event), unsigned(k.event), unsigned(k.parameter));
    }
    // Unloads from the back of the list, asking for it afresh each time; the loop ends because a
    // successful unload takes its module off the list.
    while (!host.modules().empty())
        if (Status st = host.unload(*host.modules().back()); !st) return error(st.error);
    return 0;
}

}  // namespace

// A gauge that faults takes the host down; say so in one line rather than
// leaving it to Wine's crash dump.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    // Output still buffered is written here rather than left to ExitProcess().
    fflush(stdout);
    fprintf(stderr, "panelhost: error: exception 0x%08lX at address 0x%08lX in a gauge or the host\n",
            info->ExceptionRecord->ExceptionCode,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
    fflush(stderr);
    // Does not return, so the filter needs no return value. Status 4 tells a fault from the errors
    // run() reports itself.
    ExitProcess(4);
}

// A C++ exception that cannot be caught (one thrown where nothing may
// unwind) would end in abort(), whose status 3 means a missing service slot:
// it is an error like any other.
[[noreturn]] void report_terminate() {
    fflush(stdout);
    const char* what = "";
    // Rethrowing is how the exception's type is found. When terminate was called with no
    // exception, or with one not derived from std::exception, `what` stays empty and the line ends
    // without a colon.
    try {
        if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    fprintf(stderr, "panelhost: error: unexpected C++ exception%s%s\n", *what ? ": " : "", what);
    fflush(stderr);
    ExitProcess(1);
}

int main(int argc, char** argv) {
    // Keeps Windows from opening error dialogs, which would leave a headless run waiting for
    // someone to close them. This and the two handlers must be in place before run() loads any
    // gauge code.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(report_crash);
    std::set_terminate(report_terminate);
    // Stays 1 unless run() returns, so the handlers below need only print.
    int status = 1;
    // Out of memory anywhere, or any other exception the host did not expect:
    // one error line and status 1. The messages are written without
    // allocating, since memory may be short.
    try {
        // std::bad_alloc derives from std::exception, so its handler must stay ahead of the
        // general one to be reached.
        status = run(argc, argv);
    } catch (const std::bad_alloc& e) {
        fflush(stdout);
        fprintf(stderr, "panelhost: error: out of memory (%s)\n", e.what());
    } catch (const std::exception& e) {
        fflush(stdout);
        fprintf(stderr, "panelhost: error: unexpected exception: %s\n", e.what());
    } catch (...) {
        fflush(stdout);
        fprintf(stderr, "panelhost: error: unexpected exception\n");
    }
    fflush(stdout);
    return status;
}
