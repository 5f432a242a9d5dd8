// A gauge's elements as the host walks them: the root, then each entry of
// every next_list, depth first. What the benchmark measures of any gauge it
// is given.
#pragma once

#include <vector>

#include "panel_records.h"

inline void walk_elements(ElementHeader* e, std::vector<ElementHeader*>& out) {
    if (!e) return;
    out.push_back(e);
    if (e->next_list)
        for (ElementHeader* const* next = e->next_list; *next; ++next) walk_elements(*next, out);
}

inline std::vector<ElementHeader*> elements_of(const GaugeHeader& header) {
    std::vector<ElementHeader*> out;
    walk_elements(header.element_list[0], out);
    return out;
}

// A needle's or an icon's variable and value callback; null for other elements.
inline ModuleVar* var_of(ElementHeader* e) {
    if (e->element_type == ELEMENT_NEEDLE) return &reinterpret_cast<NeedleElement*>(e)->source_var;
    if (e->element_type == ELEMENT_ICON) return &reinterpret_cast<IconElement*>(e)->source_var;
    return nullptr;
}
inline value_callback_fn callback_of(ElementHeader* e) {
    if (e->element_type == ELEMENT_NEEDLE) return reinterpret_cast<NeedleElement*>(e)->value_callback;
    if (e->element_type == ELEMENT_ICON) return reinterpret_cast<IconElement*>(e)->value_callback;
    return nullptr;
}

inline const char* element_kind(const ElementHeader* e) {
    switch (e->element_type) {
        case ELEMENT_NEEDLE: return "needle";
        case ELEMENT_ICON: return "icon";
        case ELEMENT_STATIC_IMAGE: return "image";
        default: return "element";
    }
}
