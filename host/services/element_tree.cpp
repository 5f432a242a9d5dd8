/*
 * Checks the element tree in a gauge module's memory before the host reads, writes or calls
 * through it. walk_element_tree comes first: it follows the next_list pointers from the root,
 * proves each record and collects the elements, parents before children. check_element_records
 * then takes that order and checks what hangs off each element: calibration table, value callback
 * and failure list. Both return an empty string for a good tree and otherwise a message naming the
 * element at fault. When the rules carry a record map, both passes also enter what they find
 * there, so that overlapping records are refused.
 */
#include "services/element_tree.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/words.h"

namespace panelhost {

// Returns 0 for a type the host does not know, which the walk turns into its error.
size_t element_record_size(uint32_t element_type) {
    switch (element_type) {
    case ELEMENT_STATIC_IMAGE: return sizeof(StaticImageElement);
    case ELEMENT_NEEDLE: return sizeof(NeedleElement);
    case ELEMENT_ICON: return sizeof(IconElement);
    default: return 0;
    }
}

const char* element_kind(const ElementHeader* e) {
    switch (e->element_type) {
    case ELEMENT_STATIC_IMAGE: return "static image";
    case ELEMENT_NEEDLE: return "needle";
    case ELEMENT_ICON: return "icon";
    default: return nullptr;
    }
}

// Reads the element's type and id, so the header must already be known to be readable. A needle
// with resource 8192 gives "needle 8192"; an unknown type gives the address instead.
std::string element_name(const ElementHeader* e) {
    if (const char* kind = element_kind(e)) return kind + (" " + std::to_string(e->resource_id));
    return "element at " + address_text(e);
}

// Null for a static image, which callers take to mean that there is no value to evaluate.
const ModuleVar* source_var(const ElementHeader* e) {
    if (e->element_type == ELEMENT_NEEDLE) return &reinterpret_cast<const NeedleElement*>(e)->source_var;
    if (e->element_type == ELEMENT_ICON) return &reinterpret_cast<const IconElement*>(e)->source_var;
    return nullptr;
}

ModuleVar* source_var(ElementHeader* e) { return const_cast<ModuleVar*>(source_var(static_cast<const ElementHeader*>(e))); }

value_callback_fn value_callback(const ElementHeader* e) {
    if (e->element_type == ELEMENT_NEEDLE) return reinterpret_cast<const NeedleElement*>(e)->value_callback;
    if (e->element_type == ELEMENT_ICON) return reinterpret_cast<const IconElement*>(e)->value_callback;
    return nullptr;
}

// Returns the end of a sentence, such as "is null", which callers put after the name of the
// pointer; empty means the access is allowed. With a module image in the rules, the image alone
// decides; without one, null and the memory's protection are tested here.
std::string check_pointer(const TreeRules& rules, const void* p, size_t size, ModuleImage::Access need) {
    if (rules.image) return rules.image->check(p, size, need, rules.snapshot);
    if (!p) return "is null";
    if (protection_allows(p, size, need, rules.snapshot)) return {};
    return address_text(p) + (need == ModuleImage::WRITE     ? " is not writable memory"
                              : need == ModuleImage::EXECUTE ? " is not code"
                                                             : " is not readable");
}

namespace {

// The elements from the root down to the parent of the one being walked.
struct Path {
    // The extra place is needed: at size MAX_TREE_DEPTH the walk still adds one element, at index
    // MAX_TREE_DEPTH, and only the next level down is refused.
    ElementHeader* elements[MAX_TREE_DEPTH + 1];
    size_t size = 0;
    bool holds(const ElementHeader* e) const { return std::find(elements, elements + size, e) != elements + size; }
};

// Which pointer led to an element, for messages: entry `entry` of `parent`'s
// next_list, or the root when `parent` is null. Messages are made only for a
// walk that fails, so a good tree is walked without building any text.
struct Reached {
    const ElementHeader* parent;
    size_t entry;
    std::string text() const {
        return parent ? element_name(parent) + ": next_list entry " + std::to_string(entry) : "the root element";
    }
};

// Checks one element, appends it to `order`, then calls itself for each entry of its next_list.
// The limits and repeats are tested before the element's memory is touched, and nothing is read
// from it until that part has been checked.
std::string walk(ElementHeader* element, Reached reached, Path& path, std::vector<ElementHeader*>& order,
                 const TreeRules& rules) {
    if (path.size > size_t(MAX_TREE_DEPTH))
        return "element tree deeper than " + std::to_string(MAX_TREE_DEPTH) + " levels";
    // Tested before the search of `order`, which holds the ancestors too: the other way round, a
    // loop would be reported as an element in two lists. In both cases the element was checked
    // when first reached, so its name can be read.
    if (path.holds(element))
        return "element list loops back to " + element_name(element) + " at " + address_text(element);
    if (std::find(order.begin(), order.end(), element) != order.end())
        return element_name(element) + " at " + address_text(element) + " is in two element lists";
    if (order.size() >= MAX_TREE_ELEMENTS)
        return "element tree has more than " + std::to_string(MAX_TREE_ELEMENTS) + " elements";
    // Only the header is checked at this point, because the full size depends on element_type,
    // which lies within it.
    if (std::string why = check_pointer(rules, element, sizeof(ElementHeader), ModuleImage::READ); !why.empty())
        return reached.text() + " " + why;
    // Asked before the type is read, so that a pointer into, say, a calibration table is reported
    // as that and not as an unknown element type.
    if (rules.map) {
        if (std::string other = rules.map->other_kind_at(element, RecordMap::ELEMENT); !other.empty())
            return reached.text() + " " + address_text(element) + " points into " + other + ", not an element";
    }
    const size_t size = element_record_size(element->element_type);
    if (size == 0)
        return element_name(element) + " (resource " + std::to_string(element->resource_id) +
               "): element_type is unknown type " + std::to_string(element->element_type) +
               " (the host knows 0 static image, 1 needle, 4 icon)";
    // The host writes image records and variable values into elements.
    if (std::string why = check_pointer(rules, element, size, ModuleImage::WRITE); !why.empty())
        return element_name(element) + " (" + reached.text() + "): the record " + why;
    // Each path through here is an error. The pointer check only chooses the wording: an unusable
    // pointer, or a readable one that is not this gauge's header.
    if (rules.header && element->gauge_header != rules.header) {
        std::string why = check_pointer(rules, element->gauge_header, sizeof(GaugeHeader), ModuleImage::READ);
        return element_name(element) + ": gauge_header " +
               (why.empty() ? address_text(element->gauge_header) + " is not this gauge's header (" +
                                  address_text(rules.header) + ")"
                            : why);
    }
    if (rules.map) {
        if (std::string other = rules.map->add(element, size, RecordMap::ELEMENT, element_name(element));
            !other.empty())
            return reached.text() + " " + address_text(element) + " overlaps " + other;
    }
    // Added before its children, which puts the root first and gives the order in which
    // element_list_plot draws.
    order.push_back(element);

    ElementHeader* const* list = element->next_list;
    // A null next_list is a leaf, not an error.
    if (!list) return {};
    if (rules.map) {
        if (std::string other = rules.map->other_kind_at(list, RecordMap::ELEMENT_LIST); !other.empty())
            return element_name(element) + ": next_list " + address_text(list) + " points into " + other +
                   ", not an element list";
    }
    size_t i = 0;
    for (;; ++i) {
        // The null entry counts towards the limit, so it must be found at index MAX_LIST_ENTRIES -
        // 1 or earlier.
        if (i >= MAX_LIST_ENTRIES)
            return element_name(element) + ": next_list has no end (null entry) within " +
                   std::to_string(MAX_LIST_ENTRIES) + " entries";
        // The length is unknown until the null entry turns up, so each entry is checked just
        // before it is read; a list may run off the end of its memory.
        if (std::string why = check_pointer(rules, &list[i], sizeof list[i], ModuleImage::READ); !why.empty())
            return element_name(element) + ": next_list " +
                   (i == 0 ? why : "entry " + std::to_string(i) + " " + why + " (no end)");
        if (!list[i]) break;
        // The parent is on the path only while its child is walked. It is taken off again even
        // after an error, so each sibling starts with just its own ancestors on the path.
        path.elements[path.size++] = element;
        std::string error = walk(list[i], Reached{element, i}, path, order, rules);
        --path.size;
        if (!error.empty()) return error;
    }
    if (rules.map) {
        // Only now is the list's length known. Two children end the loop at i = 2, so three
        // entries are claimed, the null one included; an empty list still claims one.
        if (std::string other = rules.map->add(list, (i + 1) * sizeof *list, RecordMap::ELEMENT_LIST,
                                               "the next_list of " + element_name(element));
            !other.empty())
            return element_name(element) + ": next_list " + address_text(list) + " overlaps " + other;
    }
    return {};
}

std::string check_calibration(const NeedleElement* needle, const TreeRules& rules) {
    auto name = [&] { return element_name(&needle->header); };
    const uint32_t count = needle->calibration_count;
    // Tested first because the count comes from the module and is multiplied into a size below;
    // the range keeps that size small.
    if (count < MIN_CALIBRATION_POINTS || count > MAX_CALIBRATION_POINTS)
        return name() + ": calibration_count is " + std::to_string(count) + ", not " +
               std::to_string(MIN_CALIBRATION_POINTS) + " to " + std::to_string(MAX_CALIBRATION_POINTS);
    const NonlinearityPoint* table = needle->calibration;
    if (std::string why = check_pointer(rules, table, count * sizeof *table, ModuleImage::READ); !why.empty())
        return name() + ": calibration " + why;
    if (rules.map) {
        if (std::string other = rules.map->other_kind_at(table, RecordMap::CALIBRATION); !other.empty())
            return name() + ": calibration " + address_text(table) + " points into " + other +
                   ", not a calibration table";
    }
    for (uint32_t i = 0; i < count; ++i) {
        const double v = table[i].value;
        // Must come before the comparison: a NaN is not below anything, so it would pass as a
        // rising value.
        if (!isfinite(v))
            return name() + ": calibration point " + std::to_string(i) + " has a value that is not a finite number";
        // Equal neighbours are accepted: 0, 50, 50, 100 passes, while 0, 50, 40 fails at point 2.
        if (i > 0 && v < table[i - 1].value)
            return name() + ": calibration point " + std::to_string(i) + " is below point " + std::to_string(i - 1) +
                   " (values must rise)";
    }
    if (rules.map) {
        if (std::string other = rules.map->add(table, count * sizeof *table, RecordMap::CALIBRATION,
                                               "the calibration table of " + name());
            !other.empty())
            return name() + ": calibration " + address_text(table) + " overlaps " + other;
    }
    return {};
}

// Works like the next_list part of the walk: a null list means no failures, each record is checked
// before it is read, and the list goes into the map once its end is known.
std::string check_failures(const ElementHeader* e, const TreeRules& rules) {
    auto name = [&] { return element_name(e); };
    const FailureRecord* list = e->failure_list;
    if (!list) return {};
    if (rules.map) {
        if (std::string other = rules.map->other_kind_at(list, RecordMap::FAILURE_LIST); !other.empty())
            return name() + ": failure_list " + address_text(list) + " points into " + other + ", not a failure list";
    }
    size_t i = 0;
    for (;; ++i) {
        if (i >= MAX_FAILURE_RECORDS)
            return name() + ": failure_list has no end (all-zero record) within " +
                   std::to_string(MAX_FAILURE_RECORDS) + " records";
        if (std::string why = check_pointer(rules, &list[i], sizeof list[i], ModuleImage::READ); !why.empty())
            return name() + ": failure_list " +
                   (i == 0 ? why : "record " + std::to_string(i) + " " + why + " (no end)");
        // All three fields must be zero to end the list; a record with only its key zero is an
        // ordinary one.
        if (list[i].key == 0 && list[i].action == 0 && list[i].reserved == 0) break;
    }
    if (rules.map) {
        if (std::string other = rules.map->add(list, (i + 1) * sizeof *list, RecordMap::FAILURE_LIST,
                                               "the failure list of " + name());
            !other.empty())
            return name() + ": failure_list " + address_text(list) + " overlaps " + other;
    }
    return {};
}

}  // namespace

std::string walk_element_tree(ElementHeader* root, std::vector<ElementHeader*>& order, const TreeRules& rules) {
    // Cleared here, so callers can pass the same vector again. After an error it holds the
    // elements accepted up to that point, not a whole tree.
    order.clear();
    if (!root) return "the root element is null";
    Path path;
    return walk(root, Reached{nullptr, 0}, path, order, rules);
}

// `order` must come from a walk that succeeded: the casts below rely on each element having its
// full record. Stops at the first error.
std::string check_element_records(const std::vector<ElementHeader*>& order, const TreeRules& rules) {
    for (ElementHeader* e : order) {
        value_callback_fn callback = nullptr;
        if (e->element_type == ELEMENT_NEEDLE) {
            auto* needle = reinterpret_cast<NeedleElement*>(e);
            if (std::string error = check_calibration(needle, rules); !error.empty()) return error;
            callback = needle->value_callback;
        }
        if (e->element_type == ELEMENT_ICON) {
            auto* icon = reinterpret_cast<IconElement*>(e);
            if (icon->image_count < MIN_ICON_IMAGES || icon->image_count > MAX_ICON_IMAGES)
                return element_name(e) + ": image_count is " + std::to_string(icon->image_count) + ", not " +
                       std::to_string(MIN_ICON_IMAGES) + " to " + std::to_string(MAX_ICON_IMAGES);
            callback = icon->value_callback;
        }
        if (callback) {
            // The callback's length is unknown, so only its first byte is checked, to show that
            // the pointer leads to code.
            if (std::string why = check_pointer(rules, reinterpret_cast<const void*>(callback), 1, ModuleImage::EXECUTE);
                !why.empty())
                return element_name(e) + ": value_callback " + why;
        }
        // Applies to each type of element, static images included, since the failure list is part
        // of the common header.
        if (std::string error = check_failures(e, rules); !error.empty()) return error;
    }
    return {};
}

}  // namespace panelhost
