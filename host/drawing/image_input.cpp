#include "drawing/image_input.h"

#include <stdio.h>
#include <string.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "base/wine_path.h"

namespace panelhost {

ImageRead read_image_file(const std::string& path, int max_side, Picture& out) {
    FILE* f = fopen(windows_path(path).c_str(), "rb");
    if (!f) return {};
    ImageRead r{.opened = true};
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = nullptr;
    if (!stbi_info_from_file(f, &width, &height, &channels))
        r.why = stbi_failure_reason();
    else if (width > max_side || height > max_side)
        r.why = "larger than " + std::to_string(max_side) + " pixels a side";
    else if (!(pixels = stbi_load_from_file(f, &width, &height, &channels, 4)))
        r.why = stbi_failure_reason();
    fclose(f);
    if (!pixels) return r;
    out.width = width;
    out.height = height;
    out.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return r;
}

ImageRead check_image_file(const std::string& path) {
    FILE* f = fopen(windows_path(path).c_str(), "rb");
    if (!f) return {};
    ImageRead r{.opened = true};
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(f, &width, &height, &channels)) r.why = stbi_failure_reason();
    fclose(f);
    return r;
}

}  // namespace panelhost
