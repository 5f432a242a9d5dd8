// Bounded, checked walk of a gauge's element tree and of the records its
// elements name.
#pragma once

#include <string>
#include <vector>

#include "module/memory_check.h"
#include "module/module_image.h"
#include "module/record_map.h"
#include "panel_records.h"

namespace panelhost {

inline constexpr int MAX_TREE_DEPTH = 32;
inline constexpr size_t MAX_TREE_ELEMENTS = 256;
inline constexpr size_t MAX_LIST_ENTRIES = 64;
inline constexpr size_t MAX_FAILURE_RECORDS = 64;
inline constexpr uint32_t MIN_CALIBRATION_POINTS = 1;
inline constexpr uint32_t MAX_CALIBRATION_POINTS = 1000;
inline constexpr uint32_t MIN_ICON_IMAGES = 1;
inline constexpr uint32_t MAX_ICON_IMAGES = 64;

// What the records are checked against. With no image (records a test built
// in its own memory) only the memory's protection is checked.
struct TreeRules {
    const ModuleImage* image = nullptr;
    const GaugeHeader* header = nullptr;      // every element's gauge_header must be this
    RecordMap* map = nullptr;                 // records found go in here; a clash is an error
    ProtectionSnapshot* snapshot = nullptr;  // the memory's protection, asked once a region for one service call
};

// Record size for an element type, 0 for a type the host does not know.
size_t element_record_size(uint32_t element_type);

// "needle", "icon", "static image"; null for a type the host does not know.
const char* element_kind(const ElementHeader* element);

// "needle 8192", "icon 8195", "static image 4096"; the address for a type the
// host does not know.
std::string element_name(const ElementHeader* element);

// A needle's or an icon's variable (the host's variable it shows, and the
// value the host last stored in it) and value callback; null for the other
// elements.
ModuleVar* source_var(ElementHeader* element);
const ModuleVar* source_var(const ElementHeader* element);
value_callback_fn value_callback(const ElementHeader* element);

// Appends the tree's elements in drawing order, each element before the
// elements of its next_list, depth first. Returns an error naming the record
// and field (and leaves `order` unspecified) for a pointer that leaves the
// image or lands in the wrong kind of record, unknown types, a foreign
// gauge_header, a list that loops back or has no end, or absurd depth.
std::string walk_element_tree(ElementHeader* root, std::vector<ElementHeader*>& order, const TreeRules& rules = {});

// The records the walked elements name: calibration tables and their counts,
// failure lists, value callbacks and icon image counts.
std::string check_element_records(const std::vector<ElementHeader*>& order, const TreeRules& rules = {});

// Empty when [p, p + size) may be accessed so; otherwise why not, starting
// with the address.
std::string check_pointer(const TreeRules& rules, const void* p, size_t size, ModuleImage::Access need);

}  // namespace panelhost
