#include "drawing/resampler.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include <algorithm>

namespace panelhost {

namespace {

constexpr int CHANNELS = 4;

// --- The resizer's rounding --------------------------------------------------
//
// Built for the x87, the resizer adds each term v * w (two floats: the
// product is exact in 64 bits) to a running sum held in a float:
//   sum = float(extended(sum + v * w)),
// rounded to the x87's 64 bits and then to 24. In doubles the same sum,
// rounded to 53 bits and then to 24, comes out the same except where the
// double lands exactly halfway between two floats and the exact sum does not:
// then the x87's 64 bits may still hold that the sum lies to one side. Such a
// double is rare (its low 29 bits are 1 followed by 28 zeros); the vector
// sums watch for it, and a pixel that meets one is summed again exactly.

bool float_midpoint(double d) {
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    return (bits & 0x1FFFFFFFu) == 0x10000000u;
}

}  // namespace

float resizer_add(float sum, float v, float w) {
    const double term = double(v) * double(w);
    const double high = double(sum) + term;
    if (!float_midpoint(high)) return float(high);
    // The exact sum is high + low (Knuth's two-sum).
    const double b = high - double(sum);
    const double low = (double(sum) - (high - b)) + (term - b);
    int exponent;
    frexp(high, &exponent);  // |high| in [2^(exponent - 1), 2^exponent)
    // Within half a unit of 64 bits the x87 rounds onto the midpoint too,
    // and from there to the even float, as the conversion does.
    if (fabs(low) <= ldexp(1.0, exponent - 1 - 64)) return float(high);
    return float(high + copysign(ldexp(1.0, exponent - 1 - 24), low));
}

namespace {

const __m128i LOW_29 = _mm_set_epi32(0, 0x1FFFFFFF, 0, 0x1FFFFFFF);
const __m128i MIDPOINT = _mm_set_epi32(1, 0x10000000, 1, 0x10000000);  // the high words never match

// resizer_add for the four channels of a pixel, noting in `midpoints` a sum
// that landed halfway between two floats.
inline __m128 add_terms(__m128 sum, __m128 v, __m128d w, __m128i& midpoints) {
    const __m128d s0 = _mm_add_pd(_mm_cvtps_pd(sum), _mm_mul_pd(_mm_cvtps_pd(v), w));
    const __m128d s1 = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), w));
    midpoints = _mm_or_si128(midpoints, _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(s0), LOW_29), MIDPOINT));
    midpoints = _mm_or_si128(midpoints, _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(s1), LOW_29), MIDPOINT));
    return _mm_movelh_ps(_mm_cvtpd_ps(s0), _mm_cvtpd_ps(s1));
}

// The four sums of a pixel from its terms: `value(i)` points at the four
// floats term i weighs by `weight(i)`.
template <typename Value, typename Weight>
void sum_pixel(size_t count, Value value, Weight weight, float* out) {
    __m128 sum = _mm_setzero_ps();
    __m128i midpoints = _mm_setzero_si128();
    for (size_t i = 0; i < count; ++i) sum = add_terms(sum, _mm_loadu_ps(value(i)), _mm_set1_pd(weight(i)), midpoints);
    if (_mm_movemask_epi8(midpoints)) [[unlikely]] {
        float exact[CHANNELS] = {};
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < CHANNELS; ++c) exact[c] = resizer_add(exact[c], value(i)[c], weight(i));
        sum = _mm_loadu_ps(exact);
    }
    _mm_storeu_ps(out, sum);
}

// A float as the resizer writes a byte: clamped to [0, 1], times 255 plus a
// half, cut to an integer (exact in doubles). Colour is then kept within
// alpha, which the cubic filters' overshoot would leave it beyond.
void encode(const float* sum, uint8_t* out) {
    const __m128 s = _mm_loadu_ps(sum);
    auto bytes = [](__m128d v) {
        v = _mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), _mm_set1_pd(1.0));
        return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(255.0)), _mm_set1_pd(0.5)));
    };
    const __m128i words = _mm_packs_epi32(
        _mm_unpacklo_epi64(bytes(_mm_cvtps_pd(s)), bytes(_mm_cvtps_pd(_mm_movehl_ps(s, s)))), _mm_setzero_si128());
    const uint32_t packed = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    uint8_t p[CHANNELS];
    memcpy(p, &packed, sizeof p);
    for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
    memcpy(out, p, sizeof p);
}

const float* byte_values() {
    static const auto table = [] {
        std::vector<float> t(256);
        for (int b = 0; b < 256; ++b) t[size_t(b)] = byte_value(uint8_t(b));
        return t;
    }();
    return table.data();
}

}  // namespace

void resizer_sums(const float* const* values, const float* weights, size_t count, float sums[4]) {
    sum_pixel(count, [&](size_t i) { return values[i]; }, [&](size_t i) { return weights[i]; }, sums);
}

namespace {

void find_reach(const ScaleAxis& axis, std::vector<Span>& reach) {
    reach.assign(size_t(axis.source_size), Span{});
    for (int out = 0; out < axis.output_size; ++out)
        for (uint32_t t = axis.first[size_t(out)]; t < axis.first[size_t(out) + 1]; ++t) {
            Span& s = reach[size_t(axis.taps[t].source)];
            if (s.empty()) s = {out, out + 1};
            s.begin = std::min(s.begin, out);
            s.end = std::max(s.end, out + 1);
        }
}

}  // namespace

bool Resampler::set_sizes(int source_width, int source_height, int width, int height) {
    if (has_sizes(source_width, source_height, width, height)) return true;
    if (!scale_weights(source_width, source_height, width, height, weights_)) return false;
    find_reach(weights_.across, reach_across_);
    find_reach(weights_.down, reach_down_);
    source_.assign(size_t(source_width) * source_height * CHANNELS, 0.0f);
    across_.assign(size_t(width) * source_height * CHANNELS, 0.0f);
    return true;
}

void Resampler::resample(const Picture& source, Picture& out) {
    const int width = weights_.across.output_size, height = weights_.down.output_size;
    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * height * CHANNELS, 0);
    RowSpans all, made;
    all.fill(source.width, source.height);
    update(source, all, out, made);
}

void Resampler::resample_across(int row, int begin, int end) {
    const ScaleAxis& axis = weights_.across;
    const float* in = source_.data() + size_t(row) * axis.source_size * CHANNELS;
    float* out = across_.data() + size_t(row) * axis.output_size * CHANNELS;
    for (int x = begin; x < end; ++x) {
        const ScaleAxis::Tap* taps = axis.taps.data() + axis.first[size_t(x)];
        const size_t count = axis.first[size_t(x) + 1] - axis.first[size_t(x)];
        float* pixel = out + size_t(x) * CHANNELS;
        if (axis.enlarges) {
            // The one sum the resizer keeps in the x87's registers.
            long double sum[CHANNELS] = {};
            for (size_t i = 0; i < count; ++i) {
                const float* v = in + size_t(taps[i].source) * CHANNELS;
                const long double w = taps[i].weight;
                for (int c = 0; c < CHANNELS; ++c) sum[c] += v[c] * w;
            }
            for (int c = 0; c < CHANNELS; ++c) pixel[c] = float(sum[c]);
        } else {
            sum_pixel(
                count, [&](size_t i) { return in + size_t(taps[i].source) * CHANNELS; },
                [&](size_t i) { return taps[i].weight; }, pixel);
        }
    }
}

void Resampler::resample_down(int row, int begin, int end, Picture& out) {
    const ScaleAxis& axis = weights_.down;
    const int width = weights_.across.output_size;
    const ScaleAxis::Tap* taps = axis.taps.data() + axis.first[size_t(row)];
    const size_t count = axis.first[size_t(row) + 1] - axis.first[size_t(row)];
    uint8_t* bytes = out.rgba.data() + size_t(row) * width * CHANNELS;
    for (int x = begin; x < end; ++x) {
        float sum[CHANNELS];
        sum_pixel(
            count, [&](size_t i) { return across_.data() + (size_t(taps[i].source) * width + size_t(x)) * CHANNELS; },
            [&](size_t i) { return taps[i].weight; }, sum);
        encode(sum, bytes + size_t(x) * CHANNELS);
    }
}

void Resampler::update(const Picture& source, const RowSpans& changed, Picture& out, RowSpans& made) {
    const ScaleAxis &across = weights_.across, &down = weights_.down;
    made.clear(down.output_size);
    if (out.width != across.output_size || out.height != down.output_size) return resample(source, out);
    const float* value = byte_values();
    across_made_.clear(down.source_size);
    const int rows = std::min(changed.height(), down.source_size);
    for (int y = changed.first_row(); y <= changed.last_row() && y < rows; ++y) {
        const int begin = std::max(0, changed[y].begin), end = std::min(across.source_size, changed[y].end);
        if (begin >= end) continue;
        const uint8_t* in = source.rgba.data() + (size_t(y) * source.width + begin) * CHANNELS;
        float* decoded = source_.data() + (size_t(y) * across.source_size + begin) * CHANNELS;
        for (size_t i = 0; i < size_t(end - begin) * CHANNELS; ++i) decoded[i] = value[in[i]];
        Span reach{INT32_MAX, INT32_MIN};
        for (int x = begin; x < end; ++x) {
            const Span& r = reach_across_[size_t(x)];
            if (r.empty()) continue;
            reach.begin = std::min(reach.begin, r.begin);
            reach.end = std::max(reach.end, r.end);
        }
        if (reach.empty()) continue;
        resample_across(y, reach.begin, reach.end);
        across_made_.add(y, reach.begin, reach.end);
    }
    for (int y = across_made_.first_row(); y <= across_made_.last_row(); ++y) {
        const Span& columns = across_made_[y];
        if (columns.empty()) continue;
        const Span& out_rows = reach_down_[size_t(y)];
        for (int oy = out_rows.begin; oy < out_rows.end; ++oy) made.add(oy, columns.begin, columns.end);
    }
    for (int oy = made.first_row(); oy <= made.last_row(); ++oy)
        if (!made[oy].empty()) resample_down(oy, made[oy].begin, made[oy].end, out);
}

}  // namespace panelhost
