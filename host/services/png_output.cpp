// A gauge's frame as a PNG file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "services/panel_host.h"
#include "base/wine_path.h"

namespace panelhost {

// Writes the last plotted frame as a PNG, four bytes per pixel in rows of width * 4 bytes; a frame
// without a size is refused before stb sees its data.
Status PanelHost::write_png(const Gauge& gauge, const std::string& path) const {
    const Picture& frame = gauge.frame;
    if (frame.width <= 0 || frame.height <= 0) return {"gauge \"" + gauge.name + "\" has not been drawn"};
    if (!stbi_write_png(windows_path(path).c_str(), frame.width, frame.height, 4, frame.rgba.data(), frame.width * 4))
        return {path + ": cannot write the PNG"};
    return {};
}

}  // namespace panelhost
