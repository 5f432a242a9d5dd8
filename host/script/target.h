// What a run's steps act on: the modules named on the command line, each
// gauge at its own size, or one window of a panel.cfg.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "script/run.h"

namespace panelhost {

class Target {
public:
    virtual ~Target() = default;
    virtual PanelHost& host() = 0;
    virtual Result open() = 0;  // load, install and initialize
    virtual Result step() = 0;  // update, then draw, every gauge
    virtual Result generate(uint32_t value) = 0;
    virtual Result query() = 0;
    virtual Result kill_install() = 0;
    // Clicks pixel (x, y) of the picked gauge or the window; `said` is the
    // line saying what took it.
    virtual Result click(int64_t x, int64_t y, std::string& said) = 0;
    // Draws the picked gauge, or every gauge and the window, and picture()
    // is what --png writes.
    virtual Result draw() = 0;
    virtual const Picture& picture() const = 0;
    // What picture() pictures, in words: gauge "NAME", or window N "TITLE".
    virtual std::string subject() const = 0;
    virtual Result kill() = 0;
    virtual Result unload() = 0;
    // --gauge N: empty, or why not.
    virtual std::string pick(int64_t n) = 0;
    virtual Panel* panel() { return nullptr; }
};

// The target `run` names: its panel, or its modules.
std::unique_ptr<Target> make_target(const Run& run, const HostOptions& options);

}  // namespace panelhost
