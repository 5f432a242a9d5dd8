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
// double (its low 29 bits 1 followed by 28 zeros) is not rare, since sums of
// floats of neighbouring sizes land there exactly; the exact sum settles it.

const __m128i LOW_29 = _mm_set_epi32(0, 0x1FFFFFFF, 0, 0x1FFFFFFF);
const __m128i MIDPOINT = _mm_set_epi32(1, 0x10000000, 1, 0x10000000);  // the high words never match
const __m128i EXPONENT = _mm_set_epi32(0x7FF00000, 0, 0x7FF00000, 0);
const __m128i SIGN = _mm_set_epi32(int(0x80000000u), 0, int(0x80000000u), 0);

// Sums `high` = sum + term of which one at least landed on a midpoint
// (`midpoint`): the exact sum is high + low (Knuth's two-sum). Within half a
// unit of 64 bits of the midpoint (2^(e-64) for |high| in [2^e, 2^(e+1)))
// the x87 lands on it too, and the conversion rounds it to the even float as
// the x87 does; beyond, the sum moves half a float step towards low, onto the
// float on that side.
__attribute__((noinline)) __m128d settle(__m128d sum, __m128d term, __m128d high, __m128i midpoint) {
    const __m128d b = _mm_sub_pd(high, sum);
    const __m128d low = _mm_add_pd(_mm_sub_pd(sum, _mm_sub_pd(high, b)), _mm_sub_pd(term, b));
    const __m128d sign = _mm_castsi128_pd(SIGN);
    const __m128d power = _mm_castsi128_pd(_mm_and_si128(_mm_castpd_si128(high), EXPONENT));
    const __m128d beyond = _mm_cmpgt_pd(_mm_andnot_pd(sign, low), _mm_mul_pd(power, _mm_set1_pd(0x1p-64)));
    const __m128d half_step = _mm_or_pd(_mm_mul_pd(power, _mm_set1_pd(0x1p-24)), _mm_and_pd(low, sign));
    const __m128d moved = _mm_and_pd(beyond, _mm_castsi128_pd(_mm_shuffle_epi32(midpoint, _MM_SHUFFLE(2, 2, 0, 0))));
    return _mm_or_pd(_mm_andnot_pd(moved, high), _mm_and_pd(moved, _mm_add_pd(high, half_step)));
}

// A pixel's four sums with the term v * w added: the sums are floats, added
// in doubles two channels at a time.
inline __m128 add_terms(__m128 sum, __m128 v, __m128d w) {
    const __m128d sum0 = _mm_cvtps_pd(sum), sum1 = _mm_cvtps_pd(_mm_movehl_ps(sum, sum));
    const __m128d term0 = _mm_mul_pd(_mm_cvtps_pd(v), w), term1 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), w);
    __m128d high0 = _mm_add_pd(sum0, term0), high1 = _mm_add_pd(sum1, term1);
    const __m128i midpoint0 = _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(high0), LOW_29), MIDPOINT);
    const __m128i midpoint1 = _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(high1), LOW_29), MIDPOINT);
    if (_mm_movemask_epi8(_mm_or_si128(midpoint0, midpoint1))) [[unlikely]] {
        high0 = settle(sum0, term0, high0, midpoint0);
        high1 = settle(sum1, term1, high1, midpoint1);
    }
    return _mm_movelh_ps(_mm_cvtpd_ps(high0), _mm_cvtpd_ps(high1));
}

// The four sums of a pixel from its terms: `value(i)` points at the four
// floats term i weighs by `weight(i)`.
template <typename Value, typename Weight>
inline void sum_pixel(size_t count, Value value, Weight weight, float* out) {
    __m128 sum = _mm_setzero_ps();
    for (size_t i = 0; i < count; ++i) sum = add_terms(sum, _mm_loadu_ps(value(i)), _mm_set1_pd(weight(i)));
    _mm_storeu_ps(out, sum);
}

// Enlarging across a row, the resizer keeps a pixel's running sums in the
// x87's registers, each term added in its 64 bits, and rounds them to floats
// once at the end. Added in doubles instead, a sum lies within n 2^-53 P of
// the exact one (n terms, P the sum of their sizes), and the x87's within
// n 2^-64 P: where no midpoint between two floats lies within twice the
// first, all three round to the same float. False for a pixel that has a sum
// too near one.
// `reach` is n 2^-52 times the sum of the weights' sizes: P is at most that
// sum times the greatest value, and the values (bytes over 255) are never
// below 0.
template <typename Value, typename Weight>
inline bool extended_sum_pixel(size_t count, Value value, Weight weight, double reach_of_one, float* out) {
    __m128d sum0 = _mm_setzero_pd(), sum1 = _mm_setzero_pd();
    __m128 greatest = _mm_setzero_ps();
    for (size_t i = 0; i < count; ++i) {
        const __m128 v = _mm_loadu_ps(value(i));
        const __m128d w = _mm_set1_pd(weight(i));
        sum0 = _mm_add_pd(sum0, _mm_mul_pd(_mm_cvtps_pd(v), w));
        sum1 = _mm_add_pd(sum1, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), w));
        greatest = _mm_max_ps(greatest, v);
    }
    const __m128d sign = _mm_castsi128_pd(SIGN);
    const __m128d reach = _mm_set1_pd(reach_of_one);
    // Each sum's distance from the nearest midpoint, or less: half a float
    // step less its distance from the nearest float, or, below that float
    // where the floats' step halves, a quarter step.
    auto clear = [&](__m128d sum, __m128 rounded, __m128d size) {
        const __m128d off = _mm_andnot_pd(sign, _mm_sub_pd(sum, _mm_cvtps_pd(rounded)));
        const __m128d half_step =
            _mm_mul_pd(_mm_castsi128_pd(_mm_and_si128(_mm_castpd_si128(sum), EXPONENT)), _mm_set1_pd(0x1p-24));
        const __m128d distance =
            _mm_min_pd(_mm_sub_pd(half_step, off), _mm_add_pd(_mm_mul_pd(half_step, _mm_set1_pd(0.5)), off));
        // Nothing added up to nothing: exact.
        return _mm_or_pd(_mm_cmpgt_pd(distance, _mm_mul_pd(size, reach)), _mm_cmpeq_pd(size, _mm_setzero_pd()));
    };
    const __m128 rounded0 = _mm_cvtpd_ps(sum0), rounded1 = _mm_cvtpd_ps(sum1);
    const __m128d clear0 = clear(sum0, rounded0, _mm_cvtps_pd(greatest));
    const __m128d clear1 = clear(sum1, rounded1, _mm_cvtps_pd(_mm_movehl_ps(greatest, greatest)));
    if (_mm_movemask_pd(_mm_and_pd(clear0, clear1)) != 3) return false;
    _mm_storeu_ps(out, _mm_movelh_ps(rounded0, rounded1));
    return true;
}

// The same, and near a midpoint the sums as the resizer keeps them, in the
// x87's registers.
template <typename Value, typename Weight>
void extended_sums(size_t count, Value value, Weight weight, double reach_of_one, float* out) {
    if (extended_sum_pixel(count, value, weight, reach_of_one, out)) [[likely]]
        return;
    long double sum[CHANNELS] = {};
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < CHANNELS; ++c) sum[c] += value(i)[c] * (long double)weight(i);
    for (int c = 0; c < CHANNELS; ++c) out[c] = float(sum[c]);
}

double reach_of(size_t count, const double* weights) {
    double sizes = 0;
    for (size_t i = 0; i < count; ++i) sizes += std::abs(weights[i]);
    return sizes * double(count) * 0x1p-52;
}

// A pixel's sums as the resizer writes bytes: each clamped to [0, 1], times
// 255 plus a half, cut to an integer (exact in doubles). Colour is kept
// within alpha, which the cubic filters' overshoot would leave it beyond:
// the bytes rise with the sums, so the sums are kept within alpha's sum.
void encode(const float* sums, uint8_t* out) {
    __m128 s = _mm_loadu_ps(sums);
    s = _mm_min_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)));
    auto bytes = [](__m128d v) {
        v = _mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), _mm_set1_pd(1.0));
        return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(255.0)), _mm_set1_pd(0.5)));
    };
    const __m128i words = _mm_packs_epi32(
        _mm_unpacklo_epi64(bytes(_mm_cvtps_pd(s)), bytes(_mm_cvtps_pd(_mm_movehl_ps(s, s)))), _mm_setzero_si128());
    const uint32_t packed = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    memcpy(out, &packed, sizeof packed);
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
    sum_pixel(count, [&](size_t i) { return values[i]; }, [&](size_t i) { return double(weights[i]); }, sums);
}

void resizer_extended_sums(const float* const* values, const float* weights, size_t count, float sums[4]) {
    std::vector<double> w(weights, weights + count);
    extended_sums(count, [&](size_t i) { return values[i]; }, [&](size_t i) { return w[i]; }, reach_of(count, w.data()),
                  sums);
}

float resizer_add(float sum, float v, float w) {
    // The sum times 1 added to nothing is the sum itself.
    const float first[4] = {sum}, second[4] = {v};
    const float* values[2] = {first, second};
    const float weights[2] = {1.0f, w};
    float sums[4];
    resizer_sums(values, weights, 2, sums);
    return sums[0];
}

namespace {

// For each source pixel, the output pixels whose filters reach it; made to
// rise with the source, so that the reach of a run of sources is that of its
// ends.
void find_reach(const ScaleAxis& axis, std::vector<Span>& reach) {
    reach.assign(size_t(axis.source_size), Span{INT32_MAX, INT32_MIN});
    for (int out = 0; out < axis.output_size; ++out)
        for (uint32_t t = axis.first[size_t(out)]; t < axis.first[size_t(out) + 1]; ++t) {
            Span& s = reach[size_t(axis.taps[t].source)];
            s.begin = std::min(s.begin, out);
            s.end = std::max(s.end, out + 1);
        }
    for (size_t i = reach.size() - 1; i-- > 0;) reach[i].begin = std::min(reach[i].begin, reach[i + 1].begin);
    for (size_t i = 1; i < reach.size(); ++i) reach[i].end = std::max(reach[i].end, reach[i - 1].end);
    for (Span& s : reach)
        if (s.empty()) s = {};
}

}  // namespace

bool Resampler::set_sizes(int source_width, int source_height, int width, int height) {
    if (has_sizes(source_width, source_height, width, height)) return true;
    if (!scale_weights(source_width, source_height, width, height, weights_)) return false;
    find_reach(weights_.across, reach_across_);
    find_reach(weights_.down, reach_down_);
    const ScaleAxis& across = weights_.across;
    across_weights_.clear();
    for (const ScaleAxis::Tap& t : across.taps) across_weights_.push_back(t.weight);
    across_reach_.clear();
    for (int x = 0; x < width; ++x)
        across_reach_.push_back(reach_of(across.first[size_t(x) + 1] - across.first[size_t(x)],
                                         across_weights_.data() + across.first[size_t(x)]));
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
        const size_t first = axis.first[size_t(x)], count = axis.first[size_t(x) + 1] - first;
        const ScaleAxis::Tap* taps = axis.taps.data() + first;
        const double* weights = across_weights_.data() + first;
        auto value = [&](size_t i) { return in + size_t(taps[i].source) * CHANNELS; };
        auto weight = [&](size_t i) { return weights[i]; };
        float* pixel = out + size_t(x) * CHANNELS;
        if (axis.enlarges) extended_sums(count, value, weight, across_reach_[size_t(x)], pixel);
        else sum_pixel(count, value, weight, pixel);
    }
}

void Resampler::resample_down(int row, int begin, int end, Picture& out) {
    const ScaleAxis& axis = weights_.down;
    const int width = weights_.across.output_size;
    const ScaleAxis::Tap* taps = axis.taps.data() + axis.first[size_t(row)];
    const size_t count = axis.first[size_t(row) + 1] - axis.first[size_t(row)];
    const size_t n = size_t(end - begin);
    sums_.resize(n * CHANNELS);
    float* sums = sums_.data();
    // Term by term across the row, each a sum per pixel and channel: the
    // pixels' sums are independent, and the terms of one follow each other.
    for (size_t i = 0; i < count; ++i) {
        const float* v = across_.data() + (size_t(taps[i].source) * width + size_t(begin)) * CHANNELS;
        const __m128d w = _mm_set1_pd(double(taps[i].weight));
        if (i == 0) {
            // Nothing plus the first term: the exact product, rounded once.
            for (size_t x = 0; x < n * CHANNELS; x += CHANNELS) {
                const __m128 value = _mm_loadu_ps(v + x);
                _mm_storeu_ps(sums + x, _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(value), w)),
                                                      _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(value, value)), w))));
            }
            continue;
        }
        for (size_t x = 0; x < n * CHANNELS; x += CHANNELS)
            _mm_storeu_ps(sums + x, add_terms(_mm_loadu_ps(sums + x), _mm_loadu_ps(v + x), w));
    }
    if (count == 0) std::fill(sums_.begin(), sums_.end(), 0.0f);
    uint8_t* bytes = out.rgba.data() + (size_t(row) * width + size_t(begin)) * CHANNELS;
    for (size_t x = 0; x < n * CHANNELS; x += CHANNELS) encode(sums + x, bytes + x);
}

void Resampler::update(const Picture& source, const RowSpans& changed, Picture& out, RowSpans& made) {
    const ScaleAxis &across = weights_.across, &down = weights_.down;
    made.clear(down.output_size);
    if (out.width != across.output_size || out.height != down.output_size) return resample(source, out);
    const float* value = byte_values();
    across_made_.clear(down.source_size);
    const int rows = std::min(changed.height(), down.source_size);
    for (int y = changed.first_row(); y <= changed.last_row() && y < rows; ++y)
        for (const Span& s : changed.row(y)) {
            const int begin = std::max(0, s.begin), end = std::min(across.source_size, s.end);
            if (begin >= end) continue;
            const uint8_t* in = source.rgba.data() + (size_t(y) * source.width + begin) * CHANNELS;
            float* decoded = source_.data() + (size_t(y) * across.source_size + begin) * CHANNELS;
            for (size_t i = 0; i < size_t(end - begin) * CHANNELS; ++i) decoded[i] = value[in[i]];
            // The output columns whose filters reach these: those of its ends.
            across_made_.add(y, reach_across_[size_t(begin)].begin, reach_across_[size_t(end - 1)].end);
        }
    for (int y = across_made_.first_row(); y <= across_made_.last_row(); ++y) {
        const RowSpans::Row& columns = across_made_.row(y);
        for (const Span& s : columns) resample_across(y, s.begin, s.end);
        const Span& out_rows = reach_down_[size_t(y)];
        for (int oy = out_rows.begin; oy < out_rows.end; ++oy) made.add(oy, columns);
    }
    for (int oy = made.first_row(); oy <= made.last_row(); ++oy)
        for (const Span& s : made.row(oy)) resample_down(oy, s.begin, s.end, out);
}

}  // namespace panelhost
