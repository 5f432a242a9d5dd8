/*
 * Carries out a run's steps on either of two things behind one interface: a set of loaded module
 * files, or one window of a panel. make_target chooses between them from the run. The module
 * target drives its host directly and keeps a current gauge that clicks, drawing and pictures go
 * to; the window target hands its work to a Panel. Both must be opened before other steps, since
 * opening loads the gauges and, for modules, sets the current one. Failures come back as a Result
 * or, from pick, as text.
 */
#include "script/target.h"

namespace panelhost {

namespace {

// Module files named on the command line or in a scenario, each gauge at its own size.
class Modules : public Target {
public:
    Modules(const HostOptions& options, std::vector<std::string> paths) : host_(options), paths_(std::move(paths)) {}
    PanelHost& host() override { return host_; }
    Result open() override {
        for (const std::string& path : paths_)
            if (Result s = host_.load(path); !s) return s;
        // Each pass covers all gauges before the next begins, so no gauge is initialized until
        // every install has succeeded.
        if (Result s = host_.for_all(&PanelHost::install); !s) return s;
        if (Result s = host_.for_all(&PanelHost::initialize); !s) return s;
        // Until a pick says otherwise, clicks and pictures go to the first gauge.
        picked_ = host_.gauges().front();
        return {};
    }
    Result step() override {
        // A failed update returns before anything is drawn.
        if (Result s = host_.for_all(&PanelHost::update); !s) return s;
        return host_.for_all(&PanelHost::draw);
    }
    Result generate(uint32_t value) override {
        for (Gauge* g : host_.gauges())
            if (Result st = host_.generate(*g, value); !st) return st;
        return {};
    }
    Result query() override { return host_.for_all(&PanelHost::query); }
    Result kill_install() override { return host_.kill_install(host_.gauges()); }
    std::string pick(int64_t n) override {
        const size_t loaded = host_.gauges().size();
        // The sign is tested before the cast, which would turn a negative number into a huge one.
        // With 3 gauges loaded, 3 picks index 2 and 4 is refused.
        if (n < 1 || uint64_t(n) > loaded)
            return std::to_string(n) + " is out of range for a loaded gauge's number (1 to " + std::to_string(loaded) +
                   ")";
        picked_ = host_.gauges()[size_t(n - 1)];
        return {};
    }
    Result click(int64_t x, int64_t y, std::string& said) override {
        ClickResult result;
        if (Result st = host_.click(*picked_, int32_t(x), int32_t(y), &result); !st) return st;
        // A click that meets no click area is still a success; only the text tells the two apart.
        said = "click " + std::to_string(x) + "," + std::to_string(y) + " on \"" + picked_->name + "\": " +
               (result.hit ? "mouse callback returned " + std::to_string(result.result) : "no click area");
        return {};
    }
    Result draw() override { return host_.draw(*picked_); }
    const Picture& picture() const override { return host_.frame(*picked_); }
    std::string subject() const override { return "gauge \"" + picked_->name + "\""; }
    Result kill() override {
        for (Gauge* g : host_.gauges())
            if (Result st = host_.kill(*g); !st) return st;
        return {};
    }
    Result unload() override {
        // Takes the last module each time and asks for the list afresh, so the loop ends only
        // because a successful unload shortens that list.
        while (!host_.modules().empty())
            if (Result st = host_.unload(*host_.modules().back()); !st) return st;
        return {};
    }

private:
    PanelHost host_;
    std::vector<std::string> paths_;
    // Points at a gauge of host_, not owned; null until open().
    Gauge* picked_ = nullptr;
};

// A window of a panel.cfg: clicks and pictures in the window's pixels.
class Window : public Target {
public:
    Window(const HostOptions& options, PanelOptions panel) : panel_(options), options_(std::move(panel)) {}
    PanelHost& host() override { return panel_.host(); }
    Result open() override { return panel_.open(options_); }
    Result step() override { return panel_.step(); }
    Result generate(uint32_t value) override { return panel_.generate(value); }
    Result query() override { return panel_.query(); }
    Result kill_install() override { return panel_.kill_install(); }
    // Any text returned means refusal, so every number is refused here.
    std::string pick(int64_t) override { return "--gauge picks a module's gauge; not with --panel"; }
    Result click(int64_t x, int64_t y, std::string& said) override {
        PanelClick c;
        if (Result st = panel_.click(int(x), int(y), &c); !st) return st;
        said = "click " + std::to_string(x) + "," + std::to_string(y);
        // Three outcomes, all successes: a gauge took the click, one lay under it without a click
        // area, or none was there. The first also gives the position in the gauge's own pixels.
        if (c.gauge)
            said += " on " + c.gauge->placement.key + " \"" + c.gauge->gauge->name + "\" at its pixel " +
                    std::to_string(c.gauge_x) + "," + std::to_string(c.gauge_y) + ": mouse callback returned " +
                    std::to_string(c.result.result);
        else if (c.under)
            said += " on " + c.under->placement.key + " \"" + c.under->gauge->name + "\": no click area";
        else
            said += ": no gauge there";
        return {};
    }
    Result draw() override { return panel_.draw(); }
    const Picture& picture() const override { return panel_.picture(); }
    std::string subject() const override {
        const WindowConfig& w = panel_.window();
        // An untitled window 2 reads: window 2, with no empty quotes after it.
        return "window " + std::to_string(w.number) + (w.title.empty() ? "" : " \"" + w.title + "\"");
    }
    Result kill() override { return panel_.kill(); }
    Result unload() override { return panel_.close(); }
    Panel* panel() override { return &panel_; }

private:
    Panel panel_;
    // Kept from construction because the panel is given them only in open().
    PanelOptions options_;
};

}  // namespace

std::unique_ptr<Target> make_target(const Run& run, const HostOptions& options) {
    // A panel takes precedence: the run's module list is then not consulted.
    if (run.panel) return std::make_unique<Window>(options, run.panel_options);
    return std::make_unique<Modules>(options, run.modules);
}

}  // namespace panelhost
