// Records exchanged with the panel host, and the host's service table.
//
// Every layout here is the host's: 32-bit, little-endian, packed on 4-byte
// boundaries, so an 8-byte float may sit at an offset that is not a multiple
// of 8. The static_asserts pin each size and offset the host relies on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define PANEL_CALL __stdcall

#pragma pack(push, 4)

struct GaugeHeader;
struct ModuleVar;

using module_entry_fn = void(PANEL_CALL*)();
using gauge_callback_fn = void(PANEL_CALL*)();
using gauge_arg_callback_fn = void(PANEL_CALL*)(uint32_t);
using value_callback_fn = double(PANEL_CALL*)(ModuleVar*);
using mouse_callback_fn = int32_t(PANEL_CALL*)(uint32_t, uint32_t);

struct PanelPoint {
    int32_t x;
    int32_t y;
};

// --- exported records ------------------------------------------------------

struct Linkage {
    uint32_t link_tag;  // 19
    module_entry_fn module_init;
    module_entry_fn module_deinit;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t reserved3;
    GaugeHeader* gauges[2];  // one gauge, then null
};

struct PanelServices;

struct ImportTable {
    uint32_t services_tag;  // 15
    PanelServices* services;  // written by the host after loading
    uint32_t end_tag;
    void* end_ptr;
};

inline constexpr uint32_t LINK_TAG = 19;
inline constexpr uint32_t SERVICES_TAG = 15;
inline constexpr uint32_t GAUGE_HEADER_VERSION = 610;

struct ElementHeader;

struct GaugeHeader {
    uint32_t version;  // 610
    const char* name;
    ElementHeader* const* element_list;  // the root list; services get its first entry
    gauge_callback_fn query;
    gauge_arg_callback_fn install;  // argument: the module's resource handle
    gauge_callback_fn initialize;
    gauge_callback_fn update;
    gauge_arg_callback_fn generate;
    gauge_callback_fn draw;
    gauge_callback_fn kill;
    uint32_t reserved;
    uint32_t size;  // background width plus one
    uint32_t host_area[10];
};

// --- element records -------------------------------------------------------

enum : uint32_t {
    ELEMENT_STATIC_IMAGE = 0,
    ELEMENT_NEEDLE = 1,
    ELEMENT_ICON = 4,
};

// image_flags are host codes: the gauges rely on bit 30 alone and pass every
// other bit on as their records give it. The two sets in use: each value
// binds; its meaning is the host's.
inline constexpr uint32_t IMAGE_HIDDEN = 0x40000000;    // bit 30: the host skips the element
inline constexpr uint32_t IMAGE_FLAGS_BACKGROUND = 0x4001;  // every static image: a gauge's background
inline constexpr uint32_t IMAGE_FLAGS_OVERLAY = 0x4003;     // needles and icons, drawn over the background

// A failure list: host failure numbers (`key`), each with the host's action
// for the element (`action`); both are the host's to interpret, and the
// panel host fails nothing. The list ends with an all-zero record.
struct FailureRecord {
    uint32_t key;
    uint32_t action;
    uint32_t reserved;
};

struct ElementHeader {
    uint32_t element_type;
    uint32_t resource_id;
    PanelPoint position;
    PanelPoint reserved_point;
    PanelPoint image_offset;
    GaugeHeader* gauge_header;
    void* reserved_link;
    ElementHeader* const* next_list;
    const FailureRecord* failure_list;
    uint32_t image_flags;
    uint32_t reserved_word1;
    uint32_t reserved_word2;
};

struct ModuleVar {
    uint32_t var_id;
    void* var_ptr;  // filled by initialize_var_by_name
    uint32_t reserved;
    double value;  // written by the host before the value callback runs
    uint8_t reserved_value[8];
};

struct NonlinearityPoint {
    int32_t x;
    int32_t y;
    double value;
    double reserved;
};

// The host's record of an installed bitmap, which element_list_install stores
// in a static image's `image`. A gauge reads one field of it: the address of
// `area` goes to mouse_list_install, so that the mouse boxes lie in pixels of
// that picture. The other fields are the host's own.
struct ImageArea {
    int32_t width;
    int32_t height;
};

struct HostImage {
    uint32_t tag;  // HOST_IMAGE_TAG
    ImageArea area;
    uint32_t resource_id;  // the bitmap's
};

inline constexpr uint32_t HOST_IMAGE_TAG = 0x474D4948;  // "HIMG"

struct StaticImageElement {
    ElementHeader header;
    HostImage* image;  // null in the data; written by element_list_install
    uint32_t reserved_words[4];
};

struct NeedleElement {
    ElementHeader header;
    ModuleVar source_var;
    value_callback_fn value_callback;
    uint32_t reserved_words[3];
    PanelPoint reference_point;  // the gauges give it their calibration table's last point
                                 // (needle_reference_point in scale.h); the panel host does not read it
    const NonlinearityPoint* calibration;  // calibration_count points, values rising
    uint32_t calibration_count;
    uint32_t host_work[26];
};

struct IconElement {
    ElementHeader header;
    ModuleVar source_var;
    value_callback_fn value_callback;
    uint32_t reserved_words[5];
    uint32_t image_count;
    uint32_t host_work[4];
};

// --- mouse records ---------------------------------------------------------

enum : uint32_t {
    MOUSE_LIST_END = 0,
    MOUSE_GROUP_START = 1,
    MOUSE_CLICK_AREA = 2,
    MOUSE_GROUP_END = 3,
};

// The host's codes a mouse list carries (mouse_list.h writes them).
inline constexpr int32_t CLICK_AREA_CURSOR = 5;  // over a click area; the value binds, its meaning is the host's
inline constexpr uint32_t CLICK_AREA_MOUSE_FLAGS = 0x20000000;  // the clicks it answers; binds, the host's
inline constexpr int32_t NO_CURSOR = -1;  // on group and end records; binds, the host's

struct MouseRect {
    uint32_t rect_type;
    int32_t box_x;
    int32_t box_y;
    int32_t box_w;
    int32_t box_h;
    int32_t cursor;
    uint32_t help_id;
    uint32_t mouse_flags;
    uint32_t reserved_id;
    mouse_callback_fn mouse_callback;
    void* reserved_ptr;
};

// --- the host's service table ----------------------------------------------

// The type code register_var_by_name takes for a 4-byte integer, the one kind
// of named variable the gauges offer; the value binds, its meaning is the host's.
inline constexpr uint32_t NAMED_VAR_INT32 = 19;

struct PanelServices {
    void* unused_0x00[0x60 / 4];
    void(PANEL_CALL* element_list_query)(ElementHeader* root);
    void(PANEL_CALL* element_list_install)(ElementHeader* root, uint32_t resource_handle);
    void(PANEL_CALL* element_list_initialize)(ElementHeader* root);
    void(PANEL_CALL* element_list_update)(ElementHeader* root);
    void(PANEL_CALL* element_list_generate)(ElementHeader* root, uint32_t value);
    void(PANEL_CALL* element_list_plot)(ElementHeader* root);
    void* unused_0x78;
    void(PANEL_CALL* element_list_kill)(ElementHeader* root);
    void(PANEL_CALL* mouse_list_install)(MouseRect* list, GaugeHeader* gauge, void* image_area);
    void(PANEL_CALL* mouse_list_register)(MouseRect* list, GaugeHeader* gauge);
    void(PANEL_CALL* mouse_list_unregister)(MouseRect* list, GaugeHeader* gauge);
    void* unused_0x8c;
    void(PANEL_CALL* trigger_key_event)(uint32_t event, uint32_t parameter);
    void(PANEL_CALL* register_var_by_name)(void* var, uint32_t type_code, const char* name);
    void* unused_0x98;
    void(PANEL_CALL* initialize_var_by_name)(ModuleVar* var, const char* name);
    void* unused_0xa0;
    void(PANEL_CALL* unregister_var_by_name)(const char* name);
};

#pragma pack(pop)

// --- layout checks ---------------------------------------------------------

static_assert(sizeof(void*) == 4, "gauge modules are 32-bit");

static_assert(sizeof(Linkage) == 32);
static_assert(offsetof(Linkage, link_tag) == 0);
static_assert(offsetof(Linkage, module_init) == 4);
static_assert(offsetof(Linkage, module_deinit) == 8);
static_assert(offsetof(Linkage, reserved1) == 12);
static_assert(offsetof(Linkage, gauges) == 24);

static_assert(sizeof(ImportTable) == 16);
static_assert(offsetof(ImportTable, services) == 4);
static_assert(offsetof(ImportTable, end_tag) == 8);
static_assert(offsetof(ImportTable, end_ptr) == 12);

static_assert(sizeof(GaugeHeader) == 88);
static_assert(offsetof(GaugeHeader, name) == 4);
static_assert(offsetof(GaugeHeader, element_list) == 8);
static_assert(offsetof(GaugeHeader, query) == 12);
static_assert(offsetof(GaugeHeader, install) == 16);
static_assert(offsetof(GaugeHeader, initialize) == 20);
static_assert(offsetof(GaugeHeader, update) == 24);
static_assert(offsetof(GaugeHeader, generate) == 28);
static_assert(offsetof(GaugeHeader, draw) == 32);
static_assert(offsetof(GaugeHeader, kill) == 36);
static_assert(offsetof(GaugeHeader, reserved) == 40);
static_assert(offsetof(GaugeHeader, size) == 44);
static_assert(offsetof(GaugeHeader, host_area) == 48);

static_assert(sizeof(ElementHeader) == 60);
static_assert(offsetof(ElementHeader, resource_id) == 4);
static_assert(offsetof(ElementHeader, position) == 8);
static_assert(offsetof(ElementHeader, reserved_point) == 16);
static_assert(offsetof(ElementHeader, image_offset) == 24);
static_assert(offsetof(ElementHeader, gauge_header) == 32);
static_assert(offsetof(ElementHeader, reserved_link) == 36);
static_assert(offsetof(ElementHeader, next_list) == 40);
static_assert(offsetof(ElementHeader, failure_list) == 44);
static_assert(offsetof(ElementHeader, image_flags) == 48);
static_assert(offsetof(ElementHeader, reserved_word1) == 52);
static_assert(offsetof(ElementHeader, reserved_word2) == 56);

static_assert(sizeof(ModuleVar) == 28);
static_assert(offsetof(ModuleVar, var_ptr) == 4);
static_assert(offsetof(ModuleVar, reserved) == 8);
static_assert(offsetof(ModuleVar, value) == 12);
static_assert(offsetof(ModuleVar, reserved_value) == 20);

static_assert(sizeof(NonlinearityPoint) == 24);
static_assert(offsetof(NonlinearityPoint, y) == 4);
static_assert(offsetof(NonlinearityPoint, value) == 8);
static_assert(offsetof(NonlinearityPoint, reserved) == 16);

static_assert(sizeof(FailureRecord) == 12);

static_assert(sizeof(HostImage) == 16);
static_assert(offsetof(HostImage, area) == 4);
static_assert(offsetof(HostImage, resource_id) == 12);

static_assert(sizeof(StaticImageElement) == 80);
static_assert(offsetof(StaticImageElement, image) == 60);
static_assert(offsetof(StaticImageElement, reserved_words) == 64);

static_assert(sizeof(NeedleElement) == 224);
static_assert(offsetof(NeedleElement, source_var) == 60);
static_assert(offsetof(NeedleElement, value_callback) == 88);
static_assert(offsetof(NeedleElement, reserved_words) == 92);
static_assert(offsetof(NeedleElement, reference_point) == 104);
static_assert(offsetof(NeedleElement, calibration) == 112);
static_assert(offsetof(NeedleElement, calibration_count) == 116);
static_assert(offsetof(NeedleElement, host_work) == 120);

static_assert(sizeof(IconElement) == 132);
static_assert(offsetof(IconElement, source_var) == 60);
static_assert(offsetof(IconElement, value_callback) == 88);
static_assert(offsetof(IconElement, reserved_words) == 92);
static_assert(offsetof(IconElement, image_count) == 112);
static_assert(offsetof(IconElement, host_work) == 116);

static_assert(sizeof(MouseRect) == 44);
static_assert(offsetof(MouseRect, box_x) == 4);
static_assert(offsetof(MouseRect, box_y) == 8);
static_assert(offsetof(MouseRect, box_w) == 12);
static_assert(offsetof(MouseRect, box_h) == 16);
static_assert(offsetof(MouseRect, cursor) == 20);
static_assert(offsetof(MouseRect, help_id) == 24);
static_assert(offsetof(MouseRect, mouse_flags) == 28);
static_assert(offsetof(MouseRect, reserved_id) == 32);
static_assert(offsetof(MouseRect, mouse_callback) == 36);
static_assert(offsetof(MouseRect, reserved_ptr) == 40);

static_assert(offsetof(PanelServices, element_list_query) == 0x60);
static_assert(offsetof(PanelServices, element_list_install) == 0x64);
static_assert(offsetof(PanelServices, element_list_initialize) == 0x68);
static_assert(offsetof(PanelServices, element_list_update) == 0x6C);
static_assert(offsetof(PanelServices, element_list_generate) == 0x70);
static_assert(offsetof(PanelServices, element_list_plot) == 0x74);
static_assert(offsetof(PanelServices, element_list_kill) == 0x7C);
static_assert(offsetof(PanelServices, mouse_list_install) == 0x80);
static_assert(offsetof(PanelServices, mouse_list_register) == 0x84);
static_assert(offsetof(PanelServices, mouse_list_unregister) == 0x88);
static_assert(offsetof(PanelServices, trigger_key_event) == 0x90);
static_assert(offsetof(PanelServices, register_var_by_name) == 0x94);
static_assert(offsetof(PanelServices, initialize_var_by_name) == 0x9C);
static_assert(offsetof(PanelServices, unregister_var_by_name) == 0xA4);
static_assert(sizeof(PanelServices) == 0xA8);
