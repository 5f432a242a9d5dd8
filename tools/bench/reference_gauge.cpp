// The least a gauge's entries can do, built as the gauges are: the benchmark
// sets each entry of KVR_Q11.Asi and wzt_sparkbox against its counterpart
// here, and these against calls that do nothing at all.
//   update, draw: the service table read afresh from ImportTable and the one
//     service called with the root, whose address is a constant here;
//   query: an entry that returns at once;
//   the needle's value callback: the host's value (offset 12) loaded and
//     returned; the icon's: a constant returned, the call alone.
#include "frame.h"

extern "C" GaugeHeader reference_gauge;
extern "C" StaticImageElement reference_root;

namespace {

void PANEL_CALL one_service_update() { element_list_update(&reference_root.header); }
void PANEL_CALL one_service_draw() { element_list_plot(&reference_root.header); }
void PANEL_CALL returns_at_once() {}

double PANEL_CALL load_and_return(ModuleVar* var) { return var->value; }
double PANEL_CALL returns_a_constant(ModuleVar*) { return 0.0; }

}  // namespace

constinit NeedleElement reference_needle = {
    .header = {
        .element_type = ELEMENT_NEEDLE,
        .gauge_header = &reference_gauge,
    },
    .value_callback = load_and_return,
};

constinit IconElement reference_icon = {
    .header = {
        .element_type = ELEMENT_ICON,
        .gauge_header = &reference_gauge,
    },
    .value_callback = returns_a_constant,
    .image_count = 1,
};

constinit ElementHeader* reference_root_next[3] = {&reference_needle.header, &reference_icon.header, nullptr};

constinit StaticImageElement reference_root = {
    .header = {
        .element_type = ELEMENT_STATIC_IMAGE,
        .gauge_header = &reference_gauge,
        .next_list = reference_root_next,
    },
};

constinit ElementHeader* reference_elements[2] = {&reference_root.header, nullptr};

constinit GaugeHeader reference_gauge = {
    .version = GAUGE_HEADER_VERSION,
    .name = "reference",
    .element_list = reference_elements,
    .query = returns_at_once,
    .update = one_service_update,
    .draw = one_service_draw,
};

constinit struct Linkage Linkage = {
    .link_tag = LINK_TAG,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .gauges = {&reference_gauge, nullptr},
};
