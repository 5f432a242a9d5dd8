// panelhost: previews and scripts gauge modules headlessly.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "live_panel.h"
#include "panel.h"
#include "panel_host.h"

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
    "  --rate HZ             with --serve: updates and draws a second (default 18)\n"
    "  --provide NAME=VALUE  host registers a 4-byte variable NAME before install\n"
    "  --set ID=VALUE        set host variable ID (a number)\n"
    "  --var NAME=VALUE      write a registered 4-byte named variable\n"
    "  --update N            N times: update, then draw, every gauge\n"
    "  --generate VALUE      generate every gauge with a 32-bit value\n"
    "  --query               query every gauge\n"
    "  --gauge N             pick gauge N (1-based, load order) for --click and --png\n"
    "  --click X,Y           click pixel (X, Y) of the picked gauge (of the window)\n"
    "  --png OUT.png         draw the picked gauge (every gauge) and write its frame\n"
    "                        (the window)\n"
    "  --kill-install        kill, install and initialize every gauge again\n"
    "  --wait MS             pause MS milliseconds (lets a sound play out)\n"
    "  --trace               print every callback and service call\n"
    "  --print-vars          print the named variables at the end\n"
    "  --print-keys          print the key events at the end\n"
    "With no --update, --click or --png step, one update and draw is run.\n"
    "A mouse callback gets the clicked pixel's x and y as its two arguments.\n"
    "Exit status: 0 done, 1 error, 2 usage, 3 call into a slot the host lacks,\n"
    "4 a fault (exception) while running.\n";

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

bool parse_long(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = strtoll(s.c_str(), &end, 0);
    return *end == 0;
}

bool parse_double(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = strtod(s.c_str(), &end);
    return *end == 0;
}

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
        long long n = 0;
        if (!parse_long(value, n) || n < 1 || n > (long long)host_.gauges().size())
            return usage_error("--gauge wants 1 to " + std::to_string(host_.gauges().size()) + ", not " + value);
        picked_ = host_.gauges()[size_t(n - 1)];
        return 0;
    }
    int click(const std::string& value) override {
        std::string xs, ys;
        long long x = 0, y = 0;
        if (!split(value, ',', xs, ys) || !parse_long(xs, x) || !parse_long(ys, y))
            return usage_error("--click wants X,Y, not " + value);
        ClickResult result;
        if (Status st = host_.click(*picked_, int32_t(x), int32_t(y), &result); !st) return error(st.error);
        if (result.hit)
            printf("click %lld,%lld on \"%s\": mouse callback returned %d\n", x, y, picked_->name.c_str(),
                   int(result.result));
        else
            printf("click %lld,%lld on \"%s\": no click area\n", x, y, picked_->name.c_str());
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

int run(int argc, char** argv) {
    std::vector<std::string> modules;
    std::vector<Step> steps;
    bool trace = false, print_vars = false, print_keys = false;
    bool panel = false;
    PanelOptions panel_options;
    bool serve = false, rated = false;
    LiveOptions live;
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
        } else if (arg == "--panel" || arg == "--gauges" || arg == "--window") {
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
                 arg == "--gauge" || arg == "--click" || arg == "--png" || arg == "--wait") {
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

    const HostOptions options{.fill_images = true, .trace = trace ? stdout : nullptr};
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
        std::string name, value;
        long long v = 0;
        if (!split(s.value, '=', name, value) || !parse_long(value, v))
            return usage_error("--provide wants NAME=INTEGER, not " + s.value);
        provided.push_back(int32_t(v));
        host.register_named(name, &provided.back());
    }

    if (Status s = target->open(); !s) return error(s.error);

    bool stepped = false;
    for (const Step& s : steps) {
        const std::string& o = s.option;
        if (o == "--provide") continue;
        if (o == "--set") {
            std::string id, value;
            long long n = 0;
            double v = 0;
            if (!split(s.value, '=', id, value) || !parse_long(id, n) || n < 0 || n > 0xFFFFFFFFll ||
                !parse_double(value, v))
                return usage_error("--set wants ID=VALUE, not " + s.value);
            host.set_variable(uint32_t(n), v);
        } else if (o == "--var") {
            std::string name, value;
            long long v = 0;
            if (!split(s.value, '=', name, value) || !parse_long(value, v))
                return usage_error("--var wants NAME=INTEGER, not " + s.value);
            if (!host.write_named_int(name, int32_t(v))) return error("no variable named \"" + name + "\" is registered");
        } else if (o == "--update") {
            long long n = 0;
            if (!parse_long(s.value, n) || n < 0) return usage_error("--update wants a count, not " + s.value);
            for (long long k = 0; k < n; ++k)
                if (Status st = target->step(); !st) return error(st.error);
            stepped = true;
        } else if (o == "--generate") {
            long long v = 0;
            if (!parse_long(s.value, v) || v < 0 || v > 0xFFFFFFFFll)
                return usage_error("--generate wants a 32-bit value, not " + s.value);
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
            long long ms = 0;
            if (!parse_long(s.value, ms) || ms < 0 || ms > 600000)
                return usage_error("--wait wants milliseconds, not " + s.value);
            Sleep(DWORD(ms));
        } else if (o == "--kill-install") {
            if (Status st = target->kill_install(); !st) return error(st.error);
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

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(report_crash);
    int status = run(argc, argv);
    fflush(stdout);
    return status;
}
