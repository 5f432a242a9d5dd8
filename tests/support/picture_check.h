// Pictures compared in a test, byte for byte: on a difference the failure
// says how many pixels differ, the box holding them and the first few with
// both values, and where it wrote a picture of the difference (the host's
// difference picture: differing pixels red over a grey copy of the expected
// one). Never the bytes themselves: a window's run to megabytes, and printing
// them took a failing test minutes.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/host_image.h"
#include "drawing/picture_compare.h"
#include "drawing/png_output.h"

namespace picture_check {

inline std::string_view bytes_of(const std::vector<uint8_t>& rgba) {
    return {reinterpret_cast<const char*>(rgba.data()), rgba.size()};
}
inline std::string_view bytes_of(const std::string& rgba) { return rgba; }

inline panelhost::Picture picture_of(int width, int height, std::string_view rgba) {
    panelhost::Picture p;
    p.width = width;
    p.height = height;
    p.rgba.assign(rgba.begin(), rgba.end());
    return p;
}

// A `width` x `height` picture of one colour (0xRRGGBBAA), and one pixel
// of it set to another: pictures for tests of pictures.
inline panelhost::Picture filled(int width, int height, uint32_t rgba) {
    panelhost::Picture p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i)
        for (int shift : {24, 16, 8, 0}) p.rgba.push_back(uint8_t(rgba >> shift));
    return p;
}

inline void set_pixel(panelhost::Picture& p, int x, int y, uint32_t rgba) {
    for (int k = 0; k < 4; ++k) p.rgba[(size_t(y) * p.width + x) * 4 + k] = uint8_t(rgba >> (24 - 8 * k));
}

inline std::string hex_pixel(std::string_view rgba, size_t at) {
    char text[12];
    snprintf(text, sizeof text, "%02X%02X%02X%02X", uint8_t(rgba[at]), uint8_t(rgba[at + 1]), uint8_t(rgba[at + 2]),
             uint8_t(rgba[at + 3]));
    return text;
}

// Where the difference picture goes: the test's working folder, named for
// the test and numbered within the run.
inline std::string difference_path() {
    static int written = 0;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "picture";
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return (std::filesystem::current_path() / (name + "." + std::to_string(++written) + ".diff.png")).string();
}

// `actual` and `expected`, each `width` x `height` RGBA pixels, hold the same
// bytes.
template <typename Actual, typename Expected>
testing::AssertionResult same_pixels(int width, int height, const Actual& actual_rgba, const Expected& expected_rgba) {
    const std::string_view actual = bytes_of(actual_rgba), expected = bytes_of(expected_rgba);
    const size_t size = size_t(width) * height * 4;
    if (actual.size() != size || expected.size() != size) {
        return testing::AssertionFailure() << "a " << width << "x" << height << " picture holds " << size
                                           << " bytes; the actual has " << actual.size() << ", the expected "
                                           << expected.size();
    }
    if (memcmp(actual.data(), expected.data(), size) == 0) return testing::AssertionSuccess();

    constexpr int SHOWN = 5;
    size_t differing = 0;
    int left = width, top = height, right = -1, bottom = -1;
    std::string first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 4;
            if (memcmp(actual.data() + at, expected.data() + at, 4) == 0) continue;
            if (differing++ < SHOWN) {
                first += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + hex_pixel(actual, at) +
                         " not " + hex_pixel(expected, at) + ";";
            }
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    const std::string path = difference_path();
    const std::string error = panelhost::write_png_file(
        panelhost::difference_picture(picture_of(width, height, expected), picture_of(width, height, actual), 0.0),
        path);
    return testing::AssertionFailure() << differing << " of " << size / 4 << " pixels differ, within x " << left
                                       << ".." << right << ", y " << top << ".." << bottom << " (RGBA, actual not expected:"
                                       << first << (differing > SHOWN ? " ...)" : ")") << "; difference picture "
                                       << (error.empty() ? "at " + path : "not written: " + error);
}

// Two pictures of one size with the same pixels.
inline testing::AssertionResult same_pixels(const panelhost::Picture& actual, const panelhost::Picture& expected) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return testing::AssertionFailure() << "a " << actual.width << "x" << actual.height << " picture, not "
                                           << expected.width << "x" << expected.height;
    }
    return same_pixels(actual.width, actual.height, actual.rgba, expected.rgba);
}

}  // namespace picture_check
