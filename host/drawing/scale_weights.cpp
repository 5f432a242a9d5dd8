// Built for the x87 without SSE (host/CMakeLists.txt), as the resizer was
// whose results the host keeps: its filters are evaluated in the x87's
// extended precision, and these are its own functions.
#include "drawing/scale_weights.h"

#include <algorithm>

#include "drawing/stb_resizer.h"

namespace panelhost {

namespace {

constexpr int CHANNELS = 4;

struct Filters {
    std::vector<stbir__contributors> contributors;
    std::vector<float> coefficients;
    int width = 0;   // coefficients a contributor
    int margin = 0;  // source pixels beyond each edge the filter reaches
};

// One axis as stbir__resize_allocated sets it up.
void calculate(stbir_filter filter, float scale, float shift, int source, int output, Filters& f) {
    f.width = stbir__get_coefficient_width(filter, scale);
    f.margin = stbir__get_filter_pixel_margin(filter, scale);
    const int count = stbir__get_contributors(scale, filter, source, output);
    f.contributors.assign(size_t(count), {});
    f.coefficients.assign(size_t(count) * f.width, 0.0f);
    stbir__calculate_filters(f.contributors.data(), f.coefficients.data(), filter, scale, shift, source, output);
}

int clamped(int n, int size) { return std::clamp(n, 0, size - 1); }

// The coefficient the resizer reads for contributor j's term k: the k - n0th
// of j's group, or, for a contributor the resizer's trimming left wider than
// its group, of the group after it, as the resizer reads it too. False past
// the last group.
bool coefficient(const Filters& f, int j, int k, float& w) {
    const size_t index = size_t(j) * f.width + size_t(k - f.contributors[size_t(j)].n0);
    if (k < f.contributors[size_t(j)].n0 || index >= f.coefficients.size()) return false;
    w = f.coefficients[index];
    return true;
}

// Enlarging, each output pixel's contributors are its terms, in order.
bool gather(const Filters& f, ScaleAxis& axis) {
    axis.first.assign(1, 0);
    for (int out = 0; out < axis.output_size; ++out) {
        const stbir__contributors& c = f.contributors[size_t(out)];
        for (int k = c.n0; k <= c.n1; ++k) {
            float w;
            if (!coefficient(f, out, k, w)) return false;
            axis.taps.push_back({clamped(k, axis.source_size), w});
        }
        axis.first.push_back(uint32_t(axis.taps.size()));
    }
    return true;
}

// Shrinking, each source pixel (the margins included) adds itself to the
// output pixels it contributes to, source by source: an output pixel's terms
// come in the order of their sources. `used(j)` says whether the resizer
// reads source j at all.
template <typename Used>
bool scatter(const Filters& f, ScaleAxis& axis, Used used) {
    std::vector<std::vector<ScaleAxis::Tap>> terms(size_t(axis.output_size));
    for (size_t j = 0; j < f.contributors.size(); ++j) {
        if (!used(int(j))) continue;
        const int source = clamped(int(j) - f.margin, axis.source_size);
        const stbir__contributors& c = f.contributors[j];
        for (int k = c.n0; k <= c.n1; ++k) {
            float w;
            if (k < 0 || k >= axis.output_size || !coefficient(f, int(j), k, w)) return false;
            terms[size_t(k)].push_back({source, w});
        }
    }
    axis.first.assign(1, 0);
    for (const auto& t : terms) {
        axis.taps.insert(axis.taps.end(), t.begin(), t.end());
        axis.first.push_back(uint32_t(axis.taps.size()));
    }
    return true;
}

}  // namespace

bool scale_weights(int source_width, int source_height, int width, int height, ScaleWeights& weights) {
    weights = {};
    if (source_width <= 0 || source_height <= 0 || width <= 0 || height <= 0) return false;
    stbir__info info{};
    stbir__setup(&info, source_width, source_height, width, height, CHANNELS);
    stbir__calculate_transform(&info, 0, 0, 1, 1, nullptr);
    stbir__choose_filter(&info, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT);
    Filters across, down;
    calculate(info.horizontal_filter, info.horizontal_scale, info.horizontal_shift, source_width, width, across);
    calculate(info.vertical_filter, info.vertical_scale, info.vertical_shift, source_height, height, down);

    ScaleAxis& a = weights.across;
    a.source_size = source_width;
    a.output_size = width;
    a.enlarges = stbir__use_upsampling(info.horizontal_scale);
    ScaleAxis& d = weights.down;
    d.source_size = source_height;
    d.output_size = height;
    d.enlarges = stbir__use_upsampling(info.vertical_scale);

    bool made = a.enlarges ? gather(across, a) : scatter(across, a, [](int) { return true; });
    if (d.enlarges) {
        made = made && gather(down, d);
    } else {
        // stbir__buffer_loop_downsample skips the source rows whose reach
        // lies wholly outside the picture.
        const float scale = info.vertical_scale;
        const float radius = stbir__filter_info_table[info.vertical_filter].support(scale) / scale;
        made = made && scatter(down, d, [&](int j) {
                   float centre;
                   int out_first, out_last;
                   stbir__calculate_sample_range_downsample(j - down.margin, radius, scale, info.vertical_shift,
                                                            &out_first, &out_last, &centre);
                   return !(out_last < 0 || out_first >= height);
               });
    }
    if (!made) weights = {};
    return made;
}

float byte_value(uint8_t b) { return float((long double)b / 255.0L); }

}  // namespace panelhost
