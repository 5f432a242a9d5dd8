/*
 * Decodes PNG files to straight RGBA through a static copy of stb_image built for PNG alone. Both
 * entry points open the path themselves and report failure as text naming it, from a null handle
 * or stb's failure reason; an empty string means success.
 */
#include "drawing/png_input.h"

#include <string.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "base/wine_path.h"

namespace panelhost {

namespace {

// stb's reason, or the file's absence, which is what a user most often meets.
std::string why_not(const std::string& path, FILE* f) {
    if (!f) return path + ": no such picture (cannot open it)";
    return path + ": not a PNG the host can read (" + std::string(stbi_failure_reason()) + ")";
}

}  // namespace

std::string read_png_file(const std::string& path, Picture& out) {
    FILE* f = fopen(windows_path(path).c_str(), "rb");
    if (!f) return why_not(path, f);
    int width = 0, height = 0, channels = 0;
    // The 4 makes stb expand grey, palette or RGB pixels to RGBA; `channels` still gets the file's
    // own count, so the copy below multiplies by 4 instead.
    stbi_uc* pixels = stbi_load_from_file(f, &width, &height, &channels, 4);
    std::string error = pixels ? std::string() : why_not(path, f);
    fclose(f);
    if (!pixels) return error;
    out.width = width;
    out.height = height;
    out.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return {};
}

std::string check_png_file(const std::string& path) {
    FILE* f = fopen(windows_path(path).c_str(), "rb");
    if (!f) return why_not(path, f);
    int width = 0, height = 0, channels = 0;
    // Pixel data isn't decoded here, so a file cut short after its header can pass and still fail
    // in read_png_file.
    const bool ok = stbi_info_from_file(f, &width, &height, &channels) != 0;
    std::string error = ok ? std::string() : why_not(path, f);
    fclose(f);
    return error;
}

}  // namespace panelhost
