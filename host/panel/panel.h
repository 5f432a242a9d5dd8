// A panel window from a panel.cfg: every gauge it lists loaded into one
// PanelHost, stepped together, clicked at panel pixels, and drawn into one
// picture at the places and sizes the file gives.
//
//   Panel panel(HostOptions{});
//   Result s = panel.open({.config = "/path/panel.cfg", .gauge_folders = {...}});
//   panel.set_variable(61, 250);
//   panel.step();                           // update and draw every gauge, compose
//   PanelClick c; panel.click(x, y, &c);    // panel pixel -> the gauge under it
//   const Picture& window = panel.picture();
//   PanelState state = panel.state();
//
// Everything runs on the calling thread, like the gauges' own callbacks.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drawing/picture_scaling.h"
#include "panel/panel_config.h"
#include "services/gauge_geometry.h"
#include "services/panel_host.h"

namespace panelhost {

struct PanelOptions {
    std::string config;                      // the panel.cfg
    std::vector<std::string> gauge_folders;  // searched after the panel.cfg's folder, in order
    std::string dist_folder = "dist";        // searched last
    int window = -1;                         // [WindowNN]; -1: the lowest-numbered
};

// A gauge as the window places it.
struct PlacedGauge {
    GaugePlacement placement;  // the gaugeNN line
    std::string module_path;   // the file the module was found in
    Gauge* gauge = nullptr;
    int own_width = 0;         // the gauge's frame: its installed background's size
    int own_height = 0;
    PanelRect rect;            // in panel pixels
};

struct PanelClick {
    const PlacedGauge* gauge = nullptr;  // whose click area took the click; null: none did
    int gauge_x = 0;                     // the point in that gauge's own pixels
    int gauge_y = 0;
    ClickResult result;
    const PlacedGauge* under = nullptr;  // the topmost gauge whose rectangle holds the point
};

// Where a click at a window pixel goes: the first gauge, from the topmost
// down, whose rectangle holds the point and which has a click area there.
struct PanelClickTarget {
    const PlacedGauge* gauge = nullptr;  // null: none has (or `area.error` says why not)
    int gauge_x = 0, gauge_y = 0;        // the point in that gauge's pixels
    ClickAreaAt area;
    const PlacedGauge* under = nullptr;  // the topmost gauge whose rectangle holds the point
};

struct KeyEventCount {
    uint32_t event;
    uint32_t parameter;
    size_t count;
};

// A host variable as the panel's designer names it (the `variable` step):
// the values that matter and what they mean.
struct DeclaredVariable {
    uint32_t id;
    double low, high;   // low < high
    std::string label;  // may be empty
};

struct PanelState {
    struct Variable {
        uint32_t id;
        double value;
        // The declared range; else the values the placed gauges tell apart:
        // the span of the calibration tables of the needles that read it, and
        // 0 to image_count - 1 of the icons; low == high when nothing reads
        // it with a span.
        double low = 0;
        double high = 0;
        std::string label;      // the declared label
        bool declared = false;  // low and high are the declared range
        bool states = false;    // only icons read it: the values that matter are their states, whole numbers
    };
    struct Named {
        std::string name;
        bool readable;  // false: its address cannot be read as 4 bytes
        int32_t value;
    };
    std::vector<Variable> variables;  // every host variable declared or read by a placed gauge's needles and icons, by id
    std::vector<Named> named;         // the named-variable directory, by name
    std::vector<KeyEventCount> key_events;  // by event, then parameter
    std::vector<const PlacedGauge*> gauges;  // in drawing order
};

class Panel {
public:
    explicit Panel(HostOptions options = {});
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // The host the gauges live in: register host-owned named variables here
    // before open(), read its calls and key events after.
    PanelHost& host() { return host_; }

    // Reads the panel.cfg, finds every module the window lists, loads each
    // once, installs and then initializes the gauges in the order listed and
    // lays them out. Fails with one line naming the file and line at fault.
    Result open(const PanelOptions& options);

    const PanelConfig& config() const { return config_; }
    const WindowConfig& window() const { return *window_; }
    const std::vector<PlacedGauge>& gauges() const { return placed_; }

    // Every placed gauge in the order listed; the first error stops.
    Result update();
    // Each gauge's draw callback, then the window picture made again from
    // their frames. `part`, when given, runs each of those in turn, so that a
    // caller can time them: part i < gauges().size() is placed gauge i's
    // draw, the last the window picture.
    using DrawPart = std::function<Result(size_t part, const std::function<Result()>& body)>;
    Result draw(const DrawPart& part = {});
    Result step() {
        Result s = update();
        return s ? draw() : s;
    }
    Result generate(uint32_t value);
    Result query();
    Result kill_install();  // kill every gauge, then install and initialize each again
    Result kill();          // kill every gauge still installed
    Result close();         // kill, then unload the modules

    // Clicks panel pixel (x, y): from the topmost gauge down, the first whose
    // rectangle holds the point and which has a registered click area at the
    // point, mapped into its own pixels, gets the click. Nothing there is not
    // an error.
    Result click(int x, int y, PanelClick* result = nullptr);
    PanelClickTarget click_target(int x, int y) const;

    void set_variable(uint32_t id, double value) { host_.set_variable(id, value); }
    // The range and label state() gives the variable from now on, in place
    // of any its records give; a later one for the same id replaces it.
    void declare_variable(DeclaredVariable v) { declared_[v.id] = std::move(v); }
    bool write_named(const std::string& name, int32_t value) { return host_.write_named_int(name, value); }

    // The window as last composed, straight RGBA at panel pixels, and a
    // number that goes up by one whenever it is made again (a compose with no
    // gauge's frame changed leaves both as they were). The picture is kept
    // and changed in place, only where a gauge's picture changed:
    // picture_change() holds every pixel in which it may differ from the
    // picture of the version before.
    const Picture& picture() const { return picture_; }
    uint64_t picture_version() const { return picture_version_; }
    const RowSpans& picture_change() const { return picture_change_; }
    Result write_png(const std::string& path) const;

    PanelState state() const;

    // Panel pixel (x, y) in the gauge's own pixels: the pixel whose area
    // holds the panel pixel's centre.
    static void to_gauge(const PlacedGauge& placed, int x, int y, int& gx, int& gy);

private:
    Result for_placed(Result (PanelHost::*callback)(Gauge&));
    Result compose();  // the window picture from each gauge's last frame
    Result find_and_load(const std::vector<std::string>& folders);
    Result lay_out();
    std::string at(const GaugePlacement& g) const;

    PanelHost host_;
    PanelConfig config_;
    const WindowConfig* window_ = nullptr;
    std::vector<PlacedGauge> placed_;
    std::map<uint32_t, DeclaredVariable> declared_;
    // A placed gauge's frame as the window last showed it.
    struct Shown {
        ScaledPicture picture;
        uint64_t frame_version = 0;  // the host's frame_version() of the frame it shows
    };

    Picture background_;  // premultiplied: colour and bitmap, at window size
    Picture canvas_;      // premultiplied window
    Picture picture_;     // straight window
    Picture scratch_;
    std::vector<Shown> shown_;  // one per placed gauge, as last composed
    bool composed_ = false;     // picture_ shows shown_ over the background
    uint64_t picture_version_ = 0;
    RowSpans picture_change_;
    RowSpans made_;
};

}  // namespace panelhost
