// A panel host for gauge modules: loads .gau files the way the simulator does,
// offers the panel services, and draws, clicks and scripts the gauges.
//
// One PanelHost is active per process at a time (the services are plain
// stdcall functions and find the host through a process-wide pointer); the
// most recently constructed one is active until it is destroyed. Several
// modules may be loaded into it, sharing one named-variable directory.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_capture.h"
#include "base/result.h"
#include "drawing/host_image.h"
#include "drawing/renderer.h"
#include "module/module_image.h"
#include "module/record_map.h"
#include "panel_records.h"
#include "services/service_list.h"

namespace panelhost {

class DirectSoundRecorder;

// One call a gauge made into the service table.
struct ServiceCall {
    uint32_t offset;                // slot in the table
    std::string service;            // e.g. "element_list_install"
    std::vector<uint32_t> args;     // the 32-bit arguments in call order
    std::string name;               // the name argument of the named-variable services
    const GaugeHeader* caller;      // gauge whose callback was running, or null
};

struct KeyEvent {
    uint32_t event;
    uint32_t parameter;
};

// The call log and the key events keep only their most recent entries, so
// that a run of any length stays flat in memory. The tests read at most a few
// dozen calls after a clear_log(); tracing streams every call as it happens.
inline constexpr size_t DEFAULT_LOG_LIMIT = 1024;

struct HostOptions {
    bool fill_images = true;  // false: element_list_install leaves `image` null
    FILE* trace = nullptr;    // when set, every callback and service call is printed here
    size_t call_log_limit = DEFAULT_LOG_LIMIT;   // calls() keeps the last this many; 0 keeps none
    size_t key_event_limit = DEFAULT_LOG_LIMIT;  // key_events() likewise
    // Each module's DirectSoundCreate import pointed at the sound recorder,
    // so that sound() sees what the gauges play; false leaves the imports as
    // the loader bound them.
    bool record_sound = true;
    // With the recorder, the host's own sound device for the gauges when the
    // system has none (audio/own_dsound.h), so that they play on any machine.
    bool own_sound_device = false;
};

struct Module;

// A mouse list handed over by mouse_list_install.
struct MouseList {
    MouseRect* rects;
    void* image_area;  // third argument of mouse_list_install
    bool registered;
};

// What the host keeps for one element of an installed tree.
struct ElementState {
    std::vector<std::unique_ptr<LoadedImage>> images;  // icons: one per state, null if missing
    NeedlePicture needle;                               // needles: images[0] bordered for turning
    double shown = 0.0;                                 // last value callback result
    bool evaluated = false;
};

struct Gauge {
    Module* module = nullptr;
    GaugeHeader* header = nullptr;
    ElementHeader* root = nullptr;  // first entry of the header's element_list
    std::string name;
    bool installed = false;  // between a successful element_list_install and element_list_kill

    std::map<const ElementHeader*, ElementState> elements;
    std::vector<MouseList> mouse_lists;
    RecordMap records;  // what the last install found in the module, by kind
    std::vector<std::string> warnings;  // what the last install found odd but not wrong, one line each
    Picture frame;  // the last element_list_plot
    KeptFrame kept_frame;  // what the next plot can keep of it
    uint64_t frame_version = 0;  // one more for every plot
    RowSpans frame_change;       // where the last plot's frame may differ from the one before it

    // Room for the element walks of update and plot, kept between calls so
    // that a round allocates nothing.
    std::vector<ElementHeader*> update_walk, plot_walk;
};

struct Module {
    std::string path;
    void* handle = nullptr;  // HMODULE
    ModuleImage image;       // from the mapped headers: every record pointer is checked against it
    Linkage* linkage = nullptr;
    ImportTable* import_table = nullptr;
    std::vector<std::unique_ptr<Gauge>> gauges;
};

struct ClickResult {
    bool hit = false;                 // a registered click area contained the point
    const MouseRect* rect = nullptr;  // the area whose callback ran
    int32_t result = 0;               // what the callback returned
};

struct NamedVariable {
    void* address;
    uint32_t type_code;
};

class PanelHost {
public:
    explicit PanelHost(HostOptions options = {});
    ~PanelHost();  // kills gauges still installed, runs module_deinit, unloads
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    // Loads a module: PE checks, LoadLibrary, exports and tags, the service
    // table written into ImportTable, module_init. A path starting with '/'
    // is taken as a Unix path (Wine's Z: drive).
    Result load(const std::string& path, Module** loaded = nullptr);
    Result unload(Module& module);  // module_deinit, then FreeLibrary

    const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }
    std::vector<Gauge*> gauges() const;  // every gauge, in load order

    // Lifecycle callbacks. Each fails if the callback is missing or a service
    // it called reported an error (missing bitmap, looping list, ...).
    Result call_module_init(Module& module);
    Result call_module_deinit(Module& module);
    Result install(Gauge& gauge);  // argument: the module handle as a 32-bit value
    Result initialize(Gauge& gauge);
    Result update(Gauge& gauge);
    Result generate(Gauge& gauge, uint32_t value);
    Result draw(Gauge& gauge);
    Result query(Gauge& gauge);
    Result kill(Gauge& gauge);

    // The same for every gauge in load order, as a panel drives them; the
    // first error stops the round.
    Result install_all() { return for_all(&PanelHost::install); }
    Result initialize_all() { return for_all(&PanelHost::initialize); }
    Result for_all(Result (PanelHost::*callback)(Gauge&));
    // Every one of `gauges` killed, then each installed again, then each
    // initialized, as the simulator reloads a panel (--kill-install); the
    // first error stops it.
    Result kill_install(const std::vector<Gauge*>& gauges);

    // Clicks gauge pixel (x, y): the first registered click area containing it
    // gets mouse_callback(x, y). No area containing it is not an error.
    Result click(Gauge& gauge, int32_t x, int32_t y, ClickResult* result = nullptr);

    // Host variables by var_id; unset ones read 0.
    void set_variable(uint32_t id, double value) { variables_[id] = value; }
    double variable(uint32_t id) const;

    // The named-variable directory shared by all gauges.
    void register_named(const std::string& name, void* address, uint32_t type_code = NAMED_VAR_INT32);
    void unregister_named(const std::string& name) { named_.erase(name); }
    const NamedVariable* named(const std::string& name) const;
    const std::map<std::string, NamedVariable>& named_variables() const { return named_; }
    bool write_named_int(const std::string& name, int32_t value);  // false if not registered
    bool read_named_int(const std::string& name, int32_t& value) const;

    // The most recent service calls and key events since clear_log(), oldest
    // first, at most HostOptions' limits; key_events_dropped() counts the
    // older key events no longer kept.
    const std::deque<ServiceCall>& calls() const { return calls_; }
    const std::deque<KeyEvent>& key_events() const { return key_events_; }
    size_t key_events_dropped() const { return key_events_dropped_; }
    // Every key event sent since the host was made, counted by event whatever
    // its parameter; clear_log() leaves the counts.
    const std::map<uint32_t, uint64_t>& key_events_sent() const { return key_events_sent_; }
    // From now on calls() keeps the last `limit` calls (0: none); those
    // beyond it go.
    void set_call_log_limit(size_t limit) {
        options_.call_log_limit = limit;
        while (calls_.size() > limit) calls_.pop_front();
    }
    void clear_log() {
        calls_.clear();
        key_events_.clear();
        key_events_dropped_ = 0;
    }

    // The gauge's picture as last plotted, and the same written as a PNG.
    const Picture& frame(const Gauge& gauge) const { return gauge.frame; }
    // One more for every plot; where the last plot's frame may differ from
    // the frame of the version before (outside it the two are the same).
    uint64_t frame_version(const Gauge& gauge) const { return gauge.frame_version; }
    const RowSpans& frame_change(const Gauge& gauge) const { return gauge.frame_change; }
    Result write_png(const Gauge& gauge, const std::string& path) const;

    // What the gauges played through DirectSound (HostOptions::record_sound),
    // on a clock its user advances with the updates it runs.
    SoundCapture& sound() { return sound_; }
    const SoundCapture& sound() const { return sound_; }

private:
    friend struct ServiceEntry;

    // The service bodies, one per line of service_list.h; the table's stdcall
    // entries forward here.
#define PANEL_HOST_SERVICE_METHOD(name, offset, params) void name params;
    PANEL_HOST_SERVICES(PANEL_HOST_SERVICE_METHOD)
#undef PANEL_HOST_SERVICE_METHOD

    void log_call(Service service, std::initializer_list<uint32_t> args, std::string name = {});
    void fail(const std::string& message);  // first error of the running callback wins
    void fail(Service service, const std::string& message);  // "service: message"
    void warn(Gauge& gauge, const std::string& message);     // kept in gauge.warnings
    Gauge* gauge_of_root(ElementHeader* root, Service service);
    Gauge* gauge_of_header(GaugeHeader* header, Service service);
    std::string read_name(const char* name, Service service);
    void forget_named_in(const Module& module);  // its variables leave the directory
    void evaluate(Gauge& gauge);
    static void forget_install(Gauge& gauge);  // images, element states and mouse lists
    Result run_callback(Gauge* gauge, const std::string& what, const std::function<void()>& call);
    Result call_module_entry(Module& module, const char* field, module_entry_fn entry);
    std::string record_sound_of(Module& module);
    std::string sound_resource_at(const void* p) const;
    Result gauge_callback(Gauge& gauge, const char* field, const void* code, std::initializer_list<uint32_t> args);

    HostOptions options_;
    PanelHost* previous_ = nullptr;
    SoundCapture sound_;
    std::unique_ptr<DirectSoundRecorder> sound_recorder_;
    std::vector<std::unique_ptr<Module>> modules_;
    std::map<uint32_t, double> variables_;
    std::map<std::string, NamedVariable> named_;
    std::deque<ServiceCall> calls_;
    std::deque<KeyEvent> key_events_;
    size_t key_events_dropped_ = 0;
    std::map<uint32_t, uint64_t> key_events_sent_;
    Gauge* running_ = nullptr;  // gauge whose callback is running
    std::string pending_error_;
};

// `gauge "KVR_Q11.Asi": `, the start of every line about a gauge.
std::string gauge_prefix(const Gauge& gauge);

// What an installed gauge is drawn on, its root's picture, whose size every
// frame it plots has; null when it is not installed.
const Picture* background_of(const Gauge& gauge);

// The gauge's elements in drawing order, empty if its tree is broken.
std::vector<ElementHeader*> gauge_elements(const Gauge& gauge);

// The first element, in drawing order, with that bitmap resource id, or null.
ElementHeader* find_element(const Gauge& gauge, uint32_t resource_id);

// The host's service table: the listed services at their offsets, and a stub
// reporting its offset in every other slot.
PanelServices* service_table();

}  // namespace panelhost
