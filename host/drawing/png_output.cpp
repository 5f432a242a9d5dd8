#include "drawing/png_output.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "base/wine_path.h"

namespace panelhost {

std::string write_png_file(const Picture& picture, const std::string& path) {
    if (!stbi_write_png(windows_path(path).c_str(), picture.width, picture.height, 4, picture.rgba.data(),
                        picture.width * 4))
        return path + ": cannot write the PNG";
    return {};
}

std::string png_bytes(int width, int height, const void* rgba) {
    std::string bytes;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &bytes, width, height, 4, rgba, width * 4)) return {};
    return bytes;
}

}  // namespace panelhost
