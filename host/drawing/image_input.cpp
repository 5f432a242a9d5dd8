#include "drawing/image_input.h"

#include <stdint.h>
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

#include "base/regular_file.h"
#include "base/words.h"
#include "drawing/bitmap_bounds.h"

namespace panelhost {

namespace {

// A BMP file's header (14 bytes) and the start of its info header: what
// places and sizes the pixel rows, as the format lays them out.
constexpr size_t FILE_HEADER = 14;
constexpr size_t CORE_HEADER = 12;  // the OS/2 header: 16-bit sides
constexpr size_t INFO_HEADER = 40;
constexpr uint32_t BI_RGB_ROWS = 0, BI_BITFIELDS_ROWS = 3;

// Empty unless the header of a BMP file of `size` bytes declares sides or
// rows it does not hold; then why.
std::string check_bmp_header(const uint8_t* b, size_t got, long long size, int max_side) {
    if (got < FILE_HEADER + CORE_HEADER || b[0] != 'B' || b[1] != 'M') return {};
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
        return {};  // the decoder says what it makes of it
    }
    // Compressed rows have no size of their own to check; the decoder refuses them.
    if (compression != BI_RGB_ROWS && compression != BI_BITFIELDS_ROWS) return {};
    return bitmap_bounds_error(width, height, bits, pixels_at, uint64_t(size), max_side);
}

// Opens `path` for reading when it is a regular file: else `r` says why.
File open_image(const std::string& path, ImageRead& r) {
    File f;
    if (std::string why = open_regular_file(path, "it", f); !why.empty()) {
        // A file that is not there is only missing; a device or folder says what it is.
        r.missing = why.rfind("cannot open", 0) == 0;
        r.result.error = why;
        return f;
    }
    r.opened = true;
    return f;
}

}  // namespace

ImageRead read_image_file(const std::string& path, int max_side, Picture& out) {
    ImageRead r;
    File f = open_image(path, r);
    if (!f) return r;
    uint8_t header[FILE_HEADER + INFO_HEADER] = {};
    const size_t got = fread(header, 1, sizeof header, f.get());
    if (!(r.result.error = check_bmp_header(header, got, file_size(f.get()), max_side)).empty()) return r;
    rewind(f.get());
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = nullptr;
    if (!stbi_info_from_file(f.get(), &width, &height, &channels))
        r.result.error = stbi_failure_reason();
    else if (width > max_side || height > max_side)
        r.result.error = "larger than " + std::to_string(max_side) + " pixels a side";
    else if (!(pixels = stbi_load_from_file(f.get(), &width, &height, &channels, 4)))
        r.result.error = stbi_failure_reason();
    if (!pixels) return r;
    out.width = width;
    out.height = height;
    out.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return r;
}

ImageRead check_image_file(const std::string& path) {
    ImageRead r;
    File f = open_image(path, r);
    if (!f) return r;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(f.get(), &width, &height, &channels)) r.result.error = stbi_failure_reason();
    return r;
}

}  // namespace panelhost
