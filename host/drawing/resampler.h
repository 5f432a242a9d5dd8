// A premultiplied RGBA picture resampled to another size, whole or only where
// its source changed. The weights are those of stb's resizer and the sums are
// rounded as that resizer, built for the x87, rounds them (scale_weights.h),
// so every output pixel is the byte that resizer gives, however little of
// the picture is made again.
//
// The resampler keeps each source row resampled across (a float per channel)
// between calls: a changed source pixel costs the row pixels its filter
// reaches, and then the output pixels whose filters reach those rows.
#pragma once

#include <vector>

#include "drawing/host_image.h"
#include "drawing/row_spans.h"
#include "drawing/scale_weights.h"

namespace panelhost {

// The resizer's running sum with one term added, as the resizer built for the
// x87 adds it: float(sum + v * w) with the sum rounded to the x87's 64 bits
// first, exactly.
float resizer_add(float sum, float v, float w);

// The four channels' sums of `count` terms values[i][c] * weights[i], from
// zero, as the resizer adds them: resizer_add term by term.
void resizer_sums(const float* const* values, const float* weights, size_t count, float sums[4]);

// The same as the resizer adds them up across a row it enlarges: each sum
// kept in the x87's 64 bits, rounded to a float at the end. The values are
// not below 0.
void resizer_extended_sums(const float* const* values, const float* weights, size_t count, float sums[4]);

class Resampler {
public:
    // Sets the sizes; false for sizes the resizer refuses.
    bool set_sizes(int source_width, int source_height, int width, int height);
    bool has_sizes(int source_width, int source_height, int width, int height) const {
        return source_width == weights_.across.source_size && source_height == weights_.down.source_size &&
               width == weights_.across.output_size && height == weights_.down.output_size && width > 0;
    }

    // `source` (premultiplied, the source size) into `out` (made the output
    // size), whole.
    void resample(const Picture& source, Picture& out);

    // `source` differs from the picture last resampled into `out` only
    // inside `changed`: the output pixels whose filters reach a changed
    // pixel are made again, and `made` says which they are.
    void update(const Picture& source, const RowSpans& changed, Picture& out, RowSpans& made);

private:
    void resample_across(int row, int begin, int end);
    void resample_down(int row, int begin, int end, Picture& out);

    ScaleWeights weights_;
    std::vector<Span> reach_across_;  // for each source column, the output columns whose filters reach it
    std::vector<Span> reach_down_;    // for each source row, the output rows
    std::vector<float> source_;       // the source as the resizer reads it
    std::vector<float> across_;       // each source row resampled to the output width
    RowSpans across_made_;            // columns of across_ made again by this update
    std::vector<float> sums_;         // an output row's sums as they are added up
    std::vector<double> across_weights_;  // weights_.across's, as doubles
    std::vector<double> across_reach_;    // each output column's n 2^-52 times its weights' sizes
};

}  // namespace panelhost
