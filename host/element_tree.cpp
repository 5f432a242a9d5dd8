/*
 * Flattens a gauge's tree of element records into drawing order, checking each record before
 * relying on it. The recursion shares two lists: path, the ancestors of the current element, and
 * order, the elements accepted so far. An element is appended once its own checks pass, then its
 * next_list is followed entry by entry. The first error text ends the whole walk and is handed up
 * unchanged; an empty string means success.
 */
#include "element_tree.h"

#include <stdio.h>

#include <algorithm>

#include "memory_check.h"

namespace panelhost {

size_t element_record_size(uint32_t element_type) {
    switch (element_type) {
    case ELEMENT_STATIC_IMAGE: return sizeof(StaticImageElement);
    case ELEMENT_NEEDLE: return sizeof(NeedleElement);
    case ELEMENT_ICON: return sizeof(IconElement);
    default: return 0;
    }
}

namespace {

std::string describe(const void* p) {
    char text[32];
    snprintf(text, sizeof text, "0x%08X", unsigned(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// `path` holds the elements from the root down to this one's parent.
std::string walk(ElementHeader* element, std::vector<ElementHeader*>& path, std::vector<ElementHeader*>& order) {
    // The root comes with an empty path, so an element with 32 ancestors still passes and one with
    // 33 is refused.
    if (path.size() > size_t(MAX_TREE_DEPTH))
        return "element tree deeper than " + std::to_string(MAX_TREE_DEPTH) + " levels";
    // Tested before `order`, which holds the ancestors too: a loop would otherwise be reported as
    // an element in two lists.
    if (std::find(path.begin(), path.end(), element) != path.end())
        return "element list loops back to element " + describe(element) + " (resource " +
               std::to_string(element->resource_id) + ")";
    if (std::find(order.begin(), order.end(), element) != order.end())
        return "element " + describe(element) + " is in two element lists";
    if (order.size() >= MAX_TREE_ELEMENTS)
        return "element tree has more than " + std::to_string(MAX_TREE_ELEMENTS) + " elements";
    // The header must be readable before element_type is taken from it, and only the type gives
    // the full record's size.
    if (!readable(element, sizeof(ElementHeader))) return "element " + describe(element) + " is not readable";
    const size_t size = element_record_size(element->element_type);
    if (size == 0)
        return "element " + describe(element) + " has unknown type " + std::to_string(element->element_type);
    // The host writes image records and variable values into elements.
    if (!writable(element, size)) return "element " + describe(element) + " is not in writable memory";
    order.push_back(element);

    ElementHeader* const* list = element->next_list;
    if (!list) return {};
    for (size_t i = 0;; ++i) {
        // Entries 0 to 63 are looked at, so the closing null must come by index 63, after at most
        // 63 elements.
        if (i >= MAX_LIST_ENTRIES)
            return "next_list of element " + describe(element) + " has no end within " +
                   std::to_string(MAX_LIST_ENTRIES) + " entries";
        if (!readable(&list[i], sizeof list[i]))
            return "next_list of element " + describe(element) + " is not readable";
        if (!list[i]) return {};
        path.push_back(element);
        std::string error = walk(list[i], path, order);
        path.pop_back();
        if (!error.empty()) return error;
    }
}

}  // namespace

std::string walk_element_tree(ElementHeader* root, std::vector<ElementHeader*>& order) {
    order.clear();
    if (!root) return "the root element is null";
    std::vector<ElementHeader*> path;
    return walk(root, path, order);
}

}  // namespace panelhost
