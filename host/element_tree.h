// Bounded walk of a gauge's element tree.
#pragma once

#include <string>
#include <vector>

#include "panel_records.h"

namespace panelhost {

inline constexpr int MAX_TREE_DEPTH = 32;
inline constexpr size_t MAX_TREE_ELEMENTS = 256;
inline constexpr size_t MAX_LIST_ENTRIES = 64;

// Record size for an element type, 0 for a type the host does not know.
size_t element_record_size(uint32_t element_type);

// Appends the tree's elements in drawing order, each element before the
// elements of its next_list, depth first. Returns an error (and leaves `order`
// unspecified) for unreadable records, unknown types, a list that loops back,
// an unterminated list or absurd depth.
std::string walk_element_tree(ElementHeader* root, std::vector<ElementHeader*>& order);

}  // namespace panelhost
