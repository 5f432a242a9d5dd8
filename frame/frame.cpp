#include "frame.h"

void frame_install(GaugeHeader& gauge, MouseRect* mouse_rects, uint32_t resource_handle) {
    ElementHeader* root = root_element(gauge);
    element_list_install(root, resource_handle);

    // The root is always the background static image. The mouse boxes are in
    // pixels of the image the host just installed. A host that installed
    // nothing gets null rather than a pointer into page zero.
    auto* background = reinterpret_cast<StaticImageElement*>(root);
    HostImage* image = background->image;
    mouse_list_install(mouse_rects, &gauge, image ? &image->area : nullptr);
    mouse_list_register(mouse_rects, &gauge);
}

void frame_kill(GaugeHeader& gauge, MouseRect* mouse_rects) {
    mouse_list_unregister(mouse_rects, &gauge);
    element_list_kill(root_element(gauge));
}

extern "C" void PANEL_CALL module_init() {}
extern "C" void PANEL_CALL module_deinit() {}
