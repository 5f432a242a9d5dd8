/*
 * Encodes RGBA pixels as a PNG in memory, then hands the finished bytes to the output-file writer,
 * so a failed encoding never reaches the path.
 */
#include "drawing/png_output.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "base/output_file.h"

namespace panelhost {

std::string write_png_file(const Picture& picture, const std::string& path) {
    const std::string bytes = png_bytes(picture.width, picture.height, picture.rgba.data());
    if (bytes.empty()) return path + ": cannot make a PNG picture of " + std::to_string(picture.width) + " x " +
                              std::to_string(picture.height) + " pixels";
    return write_output_file(path, PNG_PICTURE, bytes);
}

std::string png_bytes(int width, int height, const void* rgba) {
    std::string bytes;
    // Captures nothing, so it converts to the plain function pointer stb takes; the string arrives
    // through `context`.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    // The last argument is the row stride in bytes, without padding: 100 pixels take 400.
    if (!stbi_write_png_to_func(append, &bytes, width, height, 4, rgba, width * 4)) return {};
    return bytes;
}

}  // namespace panelhost
