// Writes the GIF writer's cases into a folder for gif_readback_test.py to
// read back with Pillow: each case's NAME.gif, and NAME.frames holding, for
// every picture given, a line "WIDTH HEIGHT MS" and its straight RGBA bytes.
//
// usage: gif_cases.exe FOLDER
#include <stdio.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "drawing/gif_output.h"

using namespace panelhost;

namespace {

Picture picture(int w, int h, const std::function<uint32_t(int, int)>& rgba) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgba(x, y);
            uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
            px[0] = uint8_t(c >> 24), px[1] = uint8_t(c >> 16), px[2] = uint8_t(c >> 8), px[3] = uint8_t(c);
        }
    return p;
}

struct Case {
    const char* name;
    std::vector<std::pair<Picture, double>> frames;
};

uint32_t lcg(uint32_t& s) { return s = s * 1664525u + 1013904223u; }

std::vector<Case> cases() {
    std::vector<Case> all;
    // A face of a few colours whose parts change in small rectangles.
    {
        Case c{"rectangles", {}};
        auto face = [](int frame) {
            return [frame](int x, int y) -> uint32_t {
                if (x >= 4 + 3 * frame && x < 10 + 3 * frame && y >= 5 && y < 9) return 0xFF2020FF;
                if (frame == 2 && x == 39 && y == 29) return 0x20FF20FF;  // the far corner alone
                return (x + y) % 7 == 0 ? 0xE0E0E0FF : 0x303848FF;
            };
        };
        for (int f = 0; f < 4; ++f) c.frames.push_back({picture(40, 30, face(f)), f == 2 ? 900.0 : 60.0});
        all.push_back(std::move(c));
    }
    // See-through pixels that come and go, and half see-through ones.
    {
        Case c{"see_through", {}};
        for (int f = 0; f < 3; ++f)
            c.frames.push_back({picture(20, 10,
                                        [f](int x, int y) -> uint32_t {
                                            if (x < 3 + f * 5) return 0x00000000;
                                            if (y == 0) return 0x8080807F;  // alpha 127: see-through
                                            if (y == 1) return 0x40C04080;  // alpha 128: shown
                                            return x % 2 ? 0xC0A000FF : 0x0000C0FF;
                                        }),
                                50.0});
        all.push_back(std::move(c));
    }
    // More colours than a palette holds: 4,800, the second frame moved.
    {
        Case c{"gradient", {}};
        for (int f = 0; f < 2; ++f)
            c.frames.push_back({picture(80, 60,
                                        [f](int x, int y) -> uint32_t {
                                            const uint32_t r = uint32_t(x + f) * 3 & 0xFF, g = uint32_t(y) * 4,
                                                           b = uint32_t(x + y) & 0xFF;
                                            return r << 24 | g << 16 | b << 8 | 0xFF;
                                        }),
                                100.0});
        all.push_back(std::move(c));
    }
    // Noise of 200 colours over a large picture: the code table fills and is
    // cleared many times.
    {
        Case c{"noise", {}};
        for (int f = 0; f < 2; ++f) {
            uint32_t seed = 12345 + f;
            c.frames.push_back({picture(300, 200,
                                        [&seed](int, int) -> uint32_t {
                                            const uint32_t k = (lcg(seed) >> 16) % 200;
                                            return (k * 41 & 0xFF) << 24 | (k * 97 & 0xFF) << 16 | k << 8 | 0xFF;
                                        }),
                                40.0});
        }
        all.push_back(std::move(c));
    }
    // Frames shorter than the GIF's centisecond: the time kept as it runs.
    {
        Case c{"short_frames", {}};
        for (int f = 0; f < 5; ++f)
            c.frames.push_back({picture(4, 4, [f](int, int) -> uint32_t { return uint32_t(f * 40) << 24 | 0xFF; }), 6.0});
        all.push_back(std::move(c));
    }
    return all;
}

bool write_file(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gif_cases.exe FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const Case& c : cases()) {
        GifWriter gif;
        std::string frames;
        for (const auto& [p, ms] : c.frames) {
            if (std::string why = gif.add(p, ms); !why.empty()) {
                fprintf(stderr, "%s: %s\n", c.name, why.c_str());
                return 1;
            }
            frames += std::to_string(p.width) + " " + std::to_string(p.height) + " " + std::to_string(ms) + "\n";
            frames.append(reinterpret_cast<const char*>(p.rgba.data()), p.rgba.size());
        }
        if (!write_file(folder + "/" + c.name + ".gif", gif.finish()) ||
            !write_file(folder + "/" + c.name + ".frames", frames)) {
            fprintf(stderr, "%s: cannot write into %s\n", c.name, folder.c_str());
            return 1;
        }
    }
    // What the writer refuses: a picture of another size.
    GifWriter gif;
    const Picture a = picture(4, 4, [](int, int) { return 0xFFu; });
    const Picture b = picture(5, 4, [](int, int) { return 0xFFu; });
    if (!gif.add(a, 10).empty() || gif.add(b, 10) != "the animation's frames are 4 x 4, not 5 x 4") {
        fprintf(stderr, "a picture of another size was not refused as it should be\n");
        return 1;
    }
    return 0;
}
