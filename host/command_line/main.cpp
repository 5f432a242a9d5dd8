// panelhost: previews and scripts gauge modules headlessly.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/command_numbers.h"
#include "live/live_panel.h"
#include "module/watchdog.h"
#include "panel/panel.h"
#include "services/panel_host.h"

using namespace panelhost;

namespace {

const char USAGE[] =
    "usage: panelhost MODULE.gau [MODULE.gau...] [options]\n"
    "       panelhost --panel PANEL.cfg [--gauges DIR]... [--window N] [options]\n"
    "Loads the modules, installs and initializes every gauge, runs the steps\n"
    "below in the order given, then kills and unloads.\n"
    "  --panel PANEL.cfg     load every gauge that a window of PANEL.cfg lists;\n"
    "                        --click and --png then work in the window's pixels\n"
    "  --gauges DIR          with --panel: look for modules in DIR too (after the\n"
    "                        panel.cfg's own folder, before dist)\n"
    "  --window N            with --panel: use [WindowNN] (default: the lowest)\n"
    "  --serve [PORT]        with --panel: after the steps, run the panel live and\n"
    "                        serve it at http://127.0.0.1:PORT/ (default 8618; 0:\n"
    "                        any free port) until POST /quit or Ctrl-C\n"
    "  --rate HZ             with --serve: updates and draws a second (1 to 1000,\n"
    "                        default 18)\n"
    "  --provide NAME=VALUE  host registers a 4-byte variable NAME before install\n"
    "  --set ID=VALUE        set host variable ID (0 to 4294967295) to a number\n"
    "  --var NAME=VALUE      write a registered 4-byte named variable\n"
    "  --update N            N times (0 to 1000000000): update, then draw, every gauge\n"
    "  --generate VALUE      generate every gauge with a 32-bit unsigned value\n"
    "  --query               query every gauge\n"
    "  --gauge N             pick gauge N (1-based, load order) for --click and --png\n"
    "  --click X,Y           click pixel (X, Y) of the picked gauge, 32-bit signed (of\n"
    "                        the window)\n"
    "  --png OUT.png         draw the picked gauge (every gauge) and write its frame\n"
    "                        (the window)\n"
    "  --kill-install        kill, install and initialize every gauge again\n"
    "  --wait MS             pause MS milliseconds (0 to 600000; lets a sound play out)\n"
    "  --trace               print every callback and service call\n"
    "  --print-vars          print the named variables at the end\n"
    "  --print-keys          print the key events at the end (the last 10000)\n"
    "  --sound OUT.wav       (the ./panelhost wrapper under Wine) write what the gauges play\n"
    "  --watchdog SECONDS    end the host when a gauge callback has not returned after\n"
    "                        SECONDS (0 to 86400; default 5, 0: never)\n"
    "Numbers are decimal, or hexadecimal after 0x; a 4-byte VALUE is -2147483648\n"
    "to 4294967295; a host variable's VALUE may also be inf, -inf or nan.\n"
    "With no --update, --click or --png step, one update and draw is run.\n"
    "A mouse callback gets the clicked pixel's x and y as its two arguments.\n"
    "Exit status: 0 done, 1 error (also out of memory), 2 usage, 3 call into a\n"
    "slot the host lacks, 4 a fault (exception) while running, 5 a gauge callback\n"
    "that did not return (--watchdog).\n";

// --print-keys prints at most this many, the most recent.
constexpr size_t KEY_EVENTS_KEPT = 10000;

// Generous, since a callback may wait on DirectSound.
constexpr int DEFAULT_WATCHDOG_SECONDS = 5;
constexpr int EXIT_STUCK = 5;

struct Step {
    std::string option;
    std::string value;
};

int usage_error(const std::string& message) {
    fprintf(stderr, "panelhost: %s\n%s", message.c_str(), USAGE);
    return 2;
}

int error(const std::string& message) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: %s\n", message.c_str());
    return 1;
}

// ": why", or nothing when the value had not even the form asked for.
std::string because(const std::string& why) { return why.empty() ? std::string() : ": " + why; }

bool split(const std::string& s, char sep, std::string& a, std::string& b) {
    size_t at = s.find(sep);
    if (at == std::string::npos || at == 0) return false;
    a = s.substr(0, at);
    b = s.substr(at + 1);
    return true;
}

// What the steps act on: the loaded modules' gauges, or one panel window.
class Target {
public:
    virtual ~Target() = default;
    virtual PanelHost& host() = 0;
    virtual Status open() = 0;  // load, install and initialize
    virtual Status step() = 0;  // update, then draw, every gauge
    virtual Status generate(uint32_t value) = 0;
    virtual Status query() = 0;
    virtual Status kill_install() = 0;
    virtual int click(const std::string& value) = 0;  // the exit status if it fails, else 0
    virtual Status png(const std::string& path) = 0;  // draw and write
    virtual Status kill() = 0;
    virtual Status unload() = 0;
    virtual int pick(const std::string& value) = 0;  // --gauge
};

// Module files named on the command line, each gauge at its own size.
class Modules : public Target {
public:
    Modules(const HostOptions& options, std::vector<std::string> paths) : host_(options), paths_(std::move(paths)) {}
    PanelHost& host() override { return host_; }
    Status open() override {
        for (const std::string& path : paths_)
            if (Status s = host_.load(path); !s) return s;
        if (Status s = host_.for_all(&PanelHost::install); !s) return s;
        if (Status s = host_.for_all(&PanelHost::initialize); !s) return s;
        picked_ = host_.gauges().front();
        return {};
    }
    Status step() override {
        if (Status s = host_.for_all(&PanelHost::update); !s) return s;
        return host_.for_all(&PanelHost::draw);
    }
    Status generate(uint32_t value) override {
        for (Gauge* g : host_.gauges())
            if (Status st = host_.generate(*g, value); !st) return st;
        return {};
    }
    Status query() override { return host_.for_all(&PanelHost::query); }
    Status kill_install() override {
        for (Status (PanelHost::*call)(Gauge&) : {&PanelHost::kill, &PanelHost::install, &PanelHost::initialize})
            if (Status st = host_.for_all(call); !st) return st;
        return {};
    }
    int pick(const std::string& value) override {
        int64_t n = 0;
        const IntegerRange loaded{1, int64_t(host_.gauges().size()), "a loaded gauge's number"};
        if (std::string why = parse_integer(value, loaded, n); !why.empty())
            return usage_error("--gauge wants a gauge: " + why);
        picked_ = host_.gauges()[size_t(n - 1)];
        return 0;
    }
    int click(const std::string& value) override {
        std::string xs, ys, why;
        int64_t x = 0, y = 0;
        if (!split(value, ',', xs, ys) || !(why = parse_integer(xs, PIXEL, x)).empty() ||
            !(why = parse_integer(ys, PIXEL, y)).empty())
            return usage_error("--click wants X,Y, not " + value + because(why));
        ClickResult result;
        if (Status st = host_.click(*picked_, int32_t(x), int32_t(y), &result); !st) return error(st.error);
        if (result.hit)
            printf("click %d,%d on \"%s\": mouse callback returned %d\n", int(x), int(y), picked_->name.c_str(),
                   int(result.result));
        else
            printf("click %d,%d on \"%s\": no click area\n", int(x), int(y), picked_->name.c_str());
        return 0;
    }
    Status png(const std::string& path) override {
        if (Status st = host_.draw(*picked_); !st) return st;
        return host_.write_png(*picked_, path);
    }
    Status kill() override {
        for (Gauge* g : host_.gauges())
            if (Status st = host_.kill(*g); !st) return st;
        return {};
    }
    Status unload() override {
        while (!host_.modules().empty())
            if (Status st = host_.unload(*host_.modules().back()); !st) return st;
        return {};
    }

private:
    PanelHost host_;
    std::vector<std::string> paths_;
    Gauge* picked_ = nullptr;
};

// A window of a panel.cfg: clicks and pictures in the window's pixels.
class Window : public Target {
public:
    Window(const HostOptions& options, PanelOptions panel) : panel_(options), options_(std::move(panel)) {}
    PanelHost& host() override { return panel_.host(); }
    Status open() override { return panel_.open(options_); }
    Status step() override { return panel_.step(); }
    Status generate(uint32_t value) override { return panel_.generate(value); }
    Status query() override { return panel_.query(); }
    Status kill_install() override { return panel_.kill_install(); }
    int pick(const std::string&) override { return usage_error("--gauge picks a module's gauge; not with --panel"); }
    int click(const std::string& value) override {
        std::string xs, ys;
        long x = 0, y = 0;
        if (!split(value, ',', xs, ys) || !parse_decimal(xs, 0, MAX_WINDOW_SIDE, x) ||
            !parse_decimal(ys, 0, MAX_WINDOW_SIDE, y))
            return usage_error("--click wants X,Y in panel pixels (0 to " + std::to_string(MAX_WINDOW_SIDE) +
                               "), not " + value);
        PanelClick c;
        if (Status st = panel_.click(int(x), int(y), &c); !st) return error(st.error);
        if (c.gauge)
            printf("click %ld,%ld on %s \"%s\" at its pixel %d,%d: mouse callback returned %d\n", x, y,
                   c.gauge->placement.key.c_str(), c.gauge->gauge->name.c_str(), c.gauge_x, c.gauge_y,
                   int(c.result.result));
        else if (c.under)
            printf("click %ld,%ld on %s \"%s\": no click area\n", x, y, c.under->placement.key.c_str(),
                   c.under->gauge->name.c_str());
        else
            printf("click %ld,%ld: no gauge there\n", x, y);
        return 0;
    }
    Status png(const std::string& path) override {
        if (Status st = panel_.draw(); !st) return st;
        return panel_.write_png(path);
    }
    Status kill() override { return panel_.kill(); }
    Status unload() override { return panel_.close(); }
    Status serve(const LiveOptions& live) { return serve_live_panel(panel_, live, stdout); }

private:
    Panel panel_;
    PanelOptions options_;
};

// A gauge callback that has not returned: its thread cannot be stopped
// safely, so nothing more of the host runs, not even the gauges' kill.
void end_stuck(const std::string& line) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: %s\n", line.c_str());
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), EXIT_STUCK);
}

int run(int argc, char** argv) {
    std::vector<std::string> modules;
    std::vector<Step> steps;
    bool trace = false, print_vars = false, print_keys = false;
    bool panel = false;
    PanelOptions panel_options;
    bool serve = false, rated = false, watched = false;
    LiveOptions live;
    int64_t watchdog_seconds = DEFAULT_WATCHDOG_SECONDS;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--trace") trace = true;
        else if (arg == "--print-vars") print_vars = true;
        else if (arg == "--print-keys") print_keys = true;
        else if (arg == "--query" || arg == "--kill-install") steps.push_back({arg, {}});
        else if (arg == "--serve") {
            if (serve) return usage_error("--serve given twice");
            serve = true;
            // The port is optional: a value that is not an option is it.
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                long port = 0;
                if (!parse_decimal(argv[++i], 0, 65535, port))
                    return usage_error(std::string("--serve wants a port from 0 to 65535, not ") + argv[i]);
                live.port = uint16_t(port);
            }
        } else if (arg == "--rate") {
            long hz = 0;
            if (rated) return usage_error("--rate given twice");
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            if (!parse_decimal(argv[++i], 1, 1000, hz))
                return usage_error(std::string("--rate wants 1 to 1000 a second, not ") + argv[i]);
            rated = true;
            live.rate = int(hz);
        }
        else if (arg == "--watchdog") {
            if (watched) return usage_error("--watchdog given twice");
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            if (std::string why = parse_integer(argv[++i], WATCHDOG_SECONDS, watchdog_seconds); !why.empty())
                return usage_error("--watchdog wants seconds: " + why);
            watched = true;
        }
        else if (arg == "--panel" || arg == "--gauges" || arg == "--window") {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--panel") {
                if (panel) return usage_error("--panel given twice");
                panel = true;
                panel_options.config = value;
            } else if (arg == "--gauges") {
                panel_options.gauge_folders.push_back(value);
            } else {
                long n = 0;
                if (panel_options.window >= 0) return usage_error("--window given twice");
                if (!parse_decimal(value, 0, 999, n)) return usage_error("--window wants 0 to 999, not " + value);
                panel_options.window = int(n);
            }
        } else if (arg == "--provide" || arg == "--set" || arg == "--var" || arg == "--update" || arg == "--generate" ||
                 arg == "--gauge" || arg == "--click" || arg == "--png" || arg == "--wait" || arg == "--sound") {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            steps.push_back({arg, argv[++i]});
        } else if (arg.rfind("--", 0) == 0) return usage_error("unknown option " + arg);
        else modules.push_back(arg);
    }
    if (panel && !modules.empty()) return usage_error("--panel takes its modules from the panel.cfg, not " + modules[0]);
    if (!panel && (!panel_options.gauge_folders.empty() || panel_options.window >= 0))
        return usage_error("--gauges and --window go with --panel");
    if (!panel && modules.empty()) return usage_error("no module given");
    if (serve && !panel) return usage_error("--serve goes with --panel");
    if (rated && !serve) return usage_error("--rate goes with --serve");
    if (serve && print_keys) return usage_error("--print-keys does not go with --serve: the page counts the key events");
    for (const Step& s : steps)
        if (s.option == "--sound")
            return usage_error("--sound belongs to the ./panelhost wrapper, which points Wine's sound output at the "
                               "file; run directly, panelhost.exe plays through the system's sound device");

    // Nothing here reads the call log (--trace streams it), and key events are
    // kept only as far as --print-keys shows them, or, live, until the loop
    // counts them after each step and request.
    const HostOptions options{.fill_images = true,
                              .trace = trace ? stdout : nullptr,
                              .call_log_limit = 0,
                              .key_event_limit = print_keys || serve ? KEY_EVENTS_KEPT : 0};
    // Before the target, so it outlives every call into a gauge.
    Watchdog watchdog(std::chrono::seconds(watchdog_seconds), end_stuck);
    live.watchdog = &watchdog;
    std::unique_ptr<Target> target;
    Window* window = nullptr;
    if (panel) {
        auto w = std::make_unique<Window>(options, panel_options);
        window = w.get();
        target = std::move(w);
    } else
        target = std::make_unique<Modules>(options, modules);
    PanelHost& host = target->host();

    std::vector<int32_t> provided;  // host-owned named variables
    provided.reserve(steps.size());
    for (const Step& s : steps) {
        if (s.option != "--provide") continue;
        std::string name, value, why;
        int64_t v = 0;
        if (!split(s.value, '=', name, value) || !(why = parse_integer(value, WORD_VALUE, v)).empty())
            return usage_error("--provide wants NAME=VALUE, not " + s.value + because(why));
        provided.push_back(int32_t(uint32_t(v)));
        host.register_named(name, &provided.back());
    }

    // What each install found odd but not wrong, after every round of installs.
    auto print_warnings = [&] {
        for (Gauge* g : host.gauges())
            for (const std::string& w : g->warnings) fprintf(stderr, "panelhost: warning: %s\n", w.c_str());
    };
    Status opened = target->open();
    print_warnings();
    if (!opened) return error(opened.error);

    bool stepped = false;
    for (const Step& s : steps) {
        const std::string& o = s.option;
        if (o == "--provide") continue;
        if (o == "--set") {
            std::string id, value, why;
            int64_t n = 0;
            double v = 0;
            if (!split(s.value, '=', id, value) || !(why = parse_integer(id, VARIABLE_ID, n)).empty() ||
                !(why = parse_real(value, v)).empty())
                return usage_error("--set wants ID=VALUE, not " + s.value + because(why));
            host.set_variable(uint32_t(n), v);
        } else if (o == "--var") {
            std::string name, value, why;
            int64_t v = 0;
            if (!split(s.value, '=', name, value) || !(why = parse_integer(value, WORD_VALUE, v)).empty())
                return usage_error("--var wants NAME=VALUE, not " + s.value + because(why));
            if (!host.write_named_int(name, int32_t(uint32_t(v))))
                return error("no variable named \"" + name + "\" is registered");
        } else if (o == "--update") {
            int64_t n = 0;
            if (std::string why = parse_integer(s.value, UPDATE_COUNT, n); !why.empty())
                return usage_error("--update wants a count: " + why);
            for (int64_t k = 0; k < n; ++k)
                if (Status st = target->step(); !st) return error(st.error);
            stepped = true;
        } else if (o == "--generate") {
            int64_t v = 0;
            if (std::string why = parse_integer(s.value, UNSIGNED_WORD, v); !why.empty())
                return usage_error("--generate wants a 32-bit value: " + why);
            if (Status st = target->generate(uint32_t(v)); !st) return error(st.error);
        } else if (o == "--query") {
            if (Status st = target->query(); !st) return error(st.error);
        } else if (o == "--gauge") {
            if (int status = target->pick(s.value)) return status;
        } else if (o == "--click") {
            if (int status = target->click(s.value)) return status;
            stepped = true;
        } else if (o == "--png") {
            if (!stepped)
                if (Status st = target->step(); !st) return error(st.error);
            if (Status st = target->png(s.value); !st) return error(st.error);
            stepped = true;
        } else if (o == "--wait") {
            int64_t ms = 0;
            if (std::string why = parse_integer(s.value, WAIT_MS, ms); !why.empty())
                return usage_error("--wait wants milliseconds: " + why);
            Sleep(DWORD(ms));
        } else if (o == "--kill-install") {
            Status st = target->kill_install();
            print_warnings();
            if (!st) return error(st.error);
        }
    }
    if (!stepped)
        if (Status st = target->step(); !st) return error(st.error);
    if (serve)
        if (Status st = window->serve(live); !st) return error(st.error);
    // Named variables as the run left them, before kill withdraws any.
    if (print_vars) {
        for (auto& [name, v] : host.named_variables()) {
            int32_t value = 0;
            if (host.read_named_int(name, value)) printf("var %s = %d\n", name.c_str(), int(value));
        }
    }
    if (Status st = target->kill(); !st) return error(st.error);
    if (print_keys) {
        if (host.key_events_dropped())
            printf("key events: %u earlier ones not kept; the last %u follow\n", unsigned(host.key_events_dropped()),
                   unsigned(host.key_events().size()));
        for (const KeyEvent& k : host.key_events())
            printf("key event 0x%X (%u), parameter %u\n", unsigned(k.event), unsigned(k.event), unsigned(k.parameter));
    }
    if (Status st = target->unload(); !st) return error(st.error);
    return 0;
}

}  // namespace

// A gauge that faults takes the host down; say so in one line rather than
// leaving it to Wine's crash dump.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: exception 0x%08lX at address 0x%08lX in a gauge or the host\n",
            info->ExceptionRecord->ExceptionCode,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
    fflush(stderr);
    ExitProcess(4);
}

// A C++ exception that cannot be caught (one thrown where nothing may
// unwind) would end in abort(), whose status 3 means a missing service slot:
// it is an error like any other.
[[noreturn]] void report_terminate() {
    fflush(stdout);
    const char* what = "";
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
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(report_crash);
    std::set_terminate(report_terminate);
    int status = 1;
    // Out of memory anywhere, or any other exception the host did not expect:
    // one error line and status 1. The messages are written without
    // allocating, since memory may be short.
    try {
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
