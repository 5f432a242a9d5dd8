// Bitmap resources of a gauge module, turned into RGBA pictures.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "drawing/bitmap_bounds.h"
#include "drawing/host_image.h"

namespace panelhost {

namespace {

// Holds a loaded picture to 8192 x 8192 x 4 bytes, 256 MB, so its byte count fits a 32-bit size_t.
constexpr int MAX_SIDE = 8192;

std::string bitmap_error(uint32_t id, const std::string& what) {
    return "bitmap resource " + std::to_string(id) + ": " + what;
}

// The caller must have sized rgba and kept x and y inside the picture. Alpha comes from the colour
// alone, so a 32-bit bitmap's fourth byte is ignored.
void put(Picture& pic, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &pic.rgba[(size_t(y) * pic.width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = bitmap_alpha(r, g, b);
}

// For EnumResourceNames: a resource named by number into the vector at `into`.
BOOL CALLBACK add_numbered(HMODULE, LPCSTR, LPSTR name, LONG_PTR into) {
    // The name is either a number or a pointer to a string; those named by string are passed over,
    // as the lookups here go by number.
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<uint32_t>*>(into)->push_back(LOWORD(name));
    return TRUE;
}

}  // namespace

// Row y's runs are those from row_start[y] up to row_start[y + 1], each a half-open span of
// columns. Alphas 0, 255, 255, 0, 255 give {1, 3} and {4, 5}; a row with nothing opaque has two
// equal starts.
void find_opaque_runs(const Picture& pic, OpaqueRuns& out) {
    out.row_start.assign(size_t(pic.height) + 1, 0);
    out.runs.clear();
    for (int y = 0; y < pic.height; ++y) {
        out.row_start[y] = uint32_t(out.runs.size());
        const uint8_t* row = &pic.rgba[size_t(y) * pic.width * 4];
        for (int x = 0; x < pic.width;) {
            if (row[size_t(x) * 4 + 3] == 0) {
                ++x;
                continue;
            }
            const int begin = x;
            while (x < pic.width && row[size_t(x) * 4 + 3] != 0) ++x;
            out.runs.push_back({begin, x});
        }
    }
    // The extra entry closes the last row, so y + 1 can be looked up for it too.
    out.row_start[pic.height] = uint32_t(out.runs.size());
}

bool bitmap_resource_exists(void* module, uint32_t id) {
    return FindResourceA(static_cast<HMODULE>(module), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2)) != nullptr;
}

std::vector<uint32_t> bitmap_resource_ids(void* module) {
    std::vector<uint32_t> ids;
    // A module without bitmaps fails the call: it then has none.
    EnumResourceNamesA(static_cast<HMODULE>(module), MAKEINTRESOURCEA(2), add_numbered, reinterpret_cast<LONG_PTR>(&ids));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Reads the header alone, without the checks load_bitmap_resource makes, so success does not mean
// that the bitmap will load. On failure width and height are left as they were.
bool bitmap_resource_size(void* module, uint32_t id, int& width, int& height) {
    auto hmod = static_cast<HMODULE>(module);
    HRSRC found = FindResourceA(hmod, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
    HGLOBAL loaded = found ? LoadResource(hmod, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    BITMAPINFOHEADER info;
    if (!bytes || SizeofResource(hmod, found) < sizeof info) return false;
    memcpy(&info, bytes, sizeof info);
    // INT32_MIN has no positive counterpart in an int, so the negation below would overflow.
    if (info.biSize < sizeof info || info.biHeight == INT32_MIN) return false;
    width = info.biWidth;
    height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    return true;
}

// Every refusal returns null with error set; success leaves error alone. The header is checked in
// full before any memory is taken for pixels.
std::unique_ptr<LoadedImage> load_bitmap_resource(void* module, uint32_t id, std::string& error) {
    auto hmod = static_cast<HMODULE>(module);
    HRSRC found = FindResourceA(hmod, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
    if (!found) {
        error = bitmap_error(id, "not found in the module's resources");
        return nullptr;
    }
    DWORD size = SizeofResource(hmod, found);
    HGLOBAL loaded = LoadResource(hmod, found);
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes) {
        error = bitmap_error(id, "could not be loaded");
        return nullptr;
    }
    if (size < sizeof(BITMAPINFOHEADER)) {
        error = bitmap_error(id, "shorter than a bitmap header");
        return nullptr;
    }
    BITMAPINFOHEADER info;
    memcpy(&info, bytes, sizeof info);
    // A longer header is accepted, since the palette is found from biSize. Holding biSize to the
    // resource's size also keeps pixels_at from wrapping.
    if (info.biSize < sizeof(BITMAPINFOHEADER) || info.biSize > size) {
        error = bitmap_error(id, "has no BITMAPINFOHEADER");
        return nullptr;
    }
    const int bits = info.biBitCount;
    if (info.biPlanes != 1 || (bits != 8 && bits != 24 && bits != 32) || info.biCompression != BI_RGB) {
        error = bitmap_error(id, "is not an uncompressed 8-, 24- or 32-bit DIB");
        return nullptr;
    }
    const bool bottom_up = info.biHeight > 0;
    // Widened before it is negated, so INT32_MIN becomes 2147483648 rows, which the bounds check
    // then refuses.
    const int64_t rows = bottom_up ? info.biHeight : -int64_t(info.biHeight);
    // An 8-bit bitmap that gives no colour count has the full 256.
    const size_t palette_entries = bits == 8 ? (info.biClrUsed ? info.biClrUsed : 256) : 0;
    if (palette_entries > 256) {
        error = bitmap_error(id, "has more than 256 palette entries");
        return nullptr;
    }
    // A 40-byte header with 16 palette entries puts the pixels at 40 + 64 = 104.
    const size_t pixels_at = info.biSize + palette_entries * 4;
    if (std::string why = bitmap_bounds_error(info.biWidth, rows, bits, pixels_at, size, MAX_SIDE); !why.empty()) {
        error = bitmap_error(id, why);
        return nullptr;
    }
    const int width = info.biWidth;
    const int height = int(rows);
    // Must agree with the stride in bitmap_bounds_error, which vouched for the rows read below.
    // Five pixels at 24 bits take 15 bytes, padded to 16 by both.
    const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);

    auto image = std::make_unique<LoadedImage>();
    Picture& pic = image->picture;
    pic.width = width;
    pic.height = height;
    pic.rgba.assign(size_t(width) * height * 4, 0);
    const uint8_t* palette = bytes + info.biSize;
    for (int y = 0; y < height; ++y) {
        // A positive height stores the bottom row first: of 3 rows, y = 0 reads stored row 2.
        const uint8_t* row = bytes + pixels_at + stride * (bottom_up ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                size_t index = row[x];
                // Without this, an index past a short palette would take pixel bytes, or bytes
                // beyond the resource, as a colour.
                if (index >= palette_entries) {
                    error = bitmap_error(id, "uses a colour beyond its palette");
                    return nullptr;
                }
                const uint8_t* q = palette + index * 4;  // RGBQUAD: blue, green, red
                put(pic, x, y, q[2], q[1], q[0]);
            } else {
                const uint8_t* q = row + size_t(x) * (bits / 8);
                put(pic, x, y, q[2], q[1], q[0]);
            }
        }
    }
    // Runs are read from the alpha that put() wrote, so this has to follow the whole pixel loop.
    find_opaque_runs(pic, image->runs);
    image->record = HostImage{
        .tag = HOST_IMAGE_TAG,
        .area = {width, height},
        .resource_id = id,
    };
    return image;
}

}  // namespace panelhost
