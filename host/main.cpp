// panelhost: previews and scripts gauge modules headlessly.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "panel_host.h"

using namespace panelhost;

namespace {

const char USAGE[] =
    "usage: panelhost MODULE.gau [MODULE.gau...] [options]\n"
    "Loads the modules, installs and initializes every gauge, runs the steps\n"
    "below in the order given, then kills and unloads.\n"
    "  --provide NAME=VALUE  host registers a 4-byte variable NAME before install\n"
    "  --set ID=VALUE        set host variable ID (a number)\n"
    "  --var NAME=VALUE      write a registered 4-byte named variable\n"
    "  --update N            N times: update, then draw, every gauge\n"
    "  --generate VALUE      generate every gauge with a 32-bit value\n"
    "  --query               query every gauge\n"
    "  --gauge N             pick gauge N (1-based, load order) for --click and --png\n"
    "  --click X,Y           click pixel (X, Y) of the picked gauge\n"
    "  --png OUT.png         draw the picked gauge and write its frame\n"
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
        if (arg == "--trace") trace = true;
        else if (arg == "--print-vars") print_vars = true;
        else if (arg == "--print-keys") print_keys = true;
        else if (arg == "--query" || arg == "--kill-install") steps.push_back({arg, {}});
        else if (arg == "--provide" || arg == "--set" || arg == "--var" || arg == "--update" || arg == "--generate" ||
                 arg == "--gauge" || arg == "--click" || arg == "--png" || arg == "--wait") {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            steps.push_back({arg, argv[++i]});
        } else if (arg.rfind("--", 0) == 0) return usage_error("unknown option " + arg);
        else modules.push_back(arg);
    }
    if (modules.empty()) return usage_error("no module given");

    PanelHost host(HostOptions{.fill_images = true, .trace = trace ? stdout : nullptr});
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

    for (const std::string& path : modules)
        if (Status s = host.load(path); !s) return error(s.error);
    if (Status s = host.for_all(&PanelHost::install); !s) return error(s.error);
    if (Status s = host.for_all(&PanelHost::initialize); !s) return error(s.error);

    auto step_all = [&]() -> Status {
        if (Status s = host.for_all(&PanelHost::update); !s) return s;
        return host.for_all(&PanelHost::draw);
    };
    bool stepped = false;
    Gauge* picked = host.gauges().front();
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
                if (Status st = step_all(); !st) return error(st.error);
            stepped = true;
        } else if (o == "--generate") {
            long long v = 0;
            if (!parse_long(s.value, v) || v < 0 || v > 0xFFFFFFFFll)
                return usage_error("--generate wants a 32-bit value, not " + s.value);
            for (Gauge* g : host.gauges())
                if (Status st = host.generate(*g, uint32_t(v)); !st) return error(st.error);
        } else if (o == "--query") {
            if (Status st = host.for_all(&PanelHost::query); !st) return error(st.error);
        } else if (o == "--gauge") {
            long long n = 0;
            if (!parse_long(s.value, n) || n < 1 || n > (long long)host.gauges().size())
                return usage_error("--gauge wants 1 to " + std::to_string(host.gauges().size()) + ", not " + s.value);
            picked = host.gauges()[size_t(n - 1)];
        } else if (o == "--click") {
            std::string xs, ys;
            long long x = 0, y = 0;
            if (!split(s.value, ',', xs, ys) || !parse_long(xs, x) || !parse_long(ys, y))
                return usage_error("--click wants X,Y, not " + s.value);
            ClickResult result;
            if (Status st = host.click(*picked, int32_t(x), int32_t(y), &result); !st) return error(st.error);
            if (result.hit)
                printf("click %lld,%lld on \"%s\": mouse callback returned %d\n", x, y, picked->name.c_str(),
                       int(result.result));
            else
                printf("click %lld,%lld on \"%s\": no click area\n", x, y, picked->name.c_str());
            stepped = true;
        } else if (o == "--png") {
            if (!stepped)
                if (Status st = step_all(); !st) return error(st.error);
            if (Status st = host.draw(*picked); !st) return error(st.error);
            if (Status st = host.write_png(*picked, s.value); !st) return error(st.error);
            stepped = true;
        } else if (o == "--wait") {
            long long ms = 0;
            if (!parse_long(s.value, ms) || ms < 0 || ms > 600000)
                return usage_error("--wait wants milliseconds, not " + s.value);
            Sleep(DWORD(ms));
        } else if (o == "--kill-install") {
            for (Status (PanelHost::*call)(Gauge&) : {&PanelHost::kill, &PanelHost::install, &PanelHost::initialize})
                if (Status st = host.for_all(call); !st) return error(st.error);
        }
    }
    if (!stepped)
        if (Status st = step_all(); !st) return error(st.error);
    // Named variables as the run left them, before kill withdraws any.
    if (print_vars) {
        for (auto& [name, v] : host.named_variables()) {
            int32_t value = 0;
            if (host.read_named_int(name, value)) printf("var %s = %d\n", name.c_str(), int(value));
        }
    }
    for (Gauge* g : host.gauges())
        if (Status st = host.kill(*g); !st) return error(st.error);
    if (print_keys) {
        for (const KeyEvent& k : host.key_events())
            printf("key event 0x%X (%u), parameter %u\n", unsigned(k.event), unsigned(k.event), unsigned(k.parameter));
    }
    while (!host.modules().empty())
        if (Status st = host.unload(*host.modules().back()); !st) return error(st.error);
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
