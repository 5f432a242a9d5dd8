#include "panel/panel_files.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "base/regular_file.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "drawing/bitmap_bounds.h"

namespace panelhost {

namespace {

bool ends_with_gau(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return tail == ".gau";
}

bool is_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(windows_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file header (14 bytes) and the start of the info header: what places
// and sizes the pixel rows, read as the bitmap formats lay them out.
constexpr size_t FILE_HEADER = 14;
constexpr size_t CORE_HEADER = 12;  // the OS/2 header: 16-bit sides
constexpr size_t INFO_HEADER = 40;
constexpr uint32_t BI_RGB_ROWS = 0, BI_BITFIELDS_ROWS = 3;

// Empty when the header's sides and rows fit; else why not.
std::string check_bitmap_header(const uint8_t* b, size_t got, long long size) {
    if (got < FILE_HEADER + CORE_HEADER || b[0] != 'B' || b[1] != 'M') return "not a BMP file (no BM header)";
    const uint32_t pixels_at = u32(b + 10);
    const uint8_t* info = b + FILE_HEADER;
    const uint32_t info_size = u32(info);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = BI_RGB_ROWS;
    if (info_size == CORE_HEADER) {
        width = u16(info + 4);
        height = u16(info + 6);
        bits = u16(info + 10);
    } else if (info_size >= INFO_HEADER && got >= FILE_HEADER + INFO_HEADER) {
        width = int32_t(u32(info + 4));
        height = int32_t(u32(info + 8));
        if (height < 0) height = -height;  // rows top-down
        bits = u16(info + 14);
        compression = u32(info + 16);
    } else {
        return "not a bitmap the host reads (an info header of " + std::to_string(info_size) + " bytes)";
    }
    // Compressed rows have no size of their own to check; the decoder refuses them.
    if (compression != BI_RGB_ROWS && compression != BI_BITFIELDS_ROWS) return {};
    return bitmap_bounds_error(width, height, bits, pixels_at, uint64_t(size), MAX_BACKGROUND_SIDE);
}

}  // namespace

std::string check_file_name(const char* what, const std::string& name) {
    const std::string quoted = std::string(what) + " name \"" + name + "\"";
    if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..")
        return quoted + " is a path; name the file alone";
    if (std::string device = device_name(name); !device.empty())
        return quoted + " is a Windows device name (" + device + "), not a file";
    return {};
}

std::string find_module(const std::string& name, const std::vector<std::string>& folders, std::string& error) {
    if (std::string why = check_file_name("module", name); !why.empty()) {
        error = why;
        return {};
    }
    const std::string file = ends_with_gau(name) ? name : name + ".gau";
    std::string looked;
    for (const std::string& folder : folders) {
        const std::string path = join_path(folder, file);
        if (is_file(path)) return path;
        looked += (looked.empty() ? "" : ", ") + (folder.empty() ? std::string(".") : folder);
    }
    error = "no module \"" + name + "\": " + file + " is not in " + looked;
    return {};
}

std::string load_bitmap_file(const std::string& path, Picture& picture) {
    File f;
    if (std::string why = open_regular_file(path, "the bitmap", f); !why.empty()) return path + ": " + why;
    uint8_t header[FILE_HEADER + INFO_HEADER] = {};
    const size_t got = fread(header, 1, sizeof header, f.get());
    if (std::string why = check_bitmap_header(header, got, file_size(f.get())); !why.empty())
        return path + ": " + why;
    rewind(f.get());
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_file(f.get(), &width, &height, &channels, 4);
    if (!pixels) return path + ": not a bitmap the host reads (" + stbi_failure_reason() + ")";
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(pixels, pixels + size_t(width) * height * 4);
    stbi_image_free(pixels);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        uint8_t* p = &picture.rgba[i];
        p[3] = (p[0] | p[1] | p[2]) ? 255 : 0;
    }
    return {};
}

}  // namespace panelhost
