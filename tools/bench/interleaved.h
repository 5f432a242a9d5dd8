// A case timed against its baseline in one run, interleaved: baseline, case,
// baseline, case, ..., baseline. Each case timing is set against the mean of
// the two baseline timings beside it, so that a machine speeding up or slowing
// down between rounds moves both alike; the figures are the median of those
// per-round ratios and their spread.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

struct Spread {
    double median, low, high;  // low and high: the interquartile range
};

struct Interleaved {
    Spread ratio;                 // case against baseline, per round
    double case_each, base_each;  // median time of one call, in nanoseconds
    std::vector<double> ratios;   // each round's, in order
};

inline double now_ns() {
    static const double ns_per_tick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1e9 / double(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * ns_per_tick;
}

inline Spread spread_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[size_t(q * double(v.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.25), at(0.75)};
}

// `base(n, r)` and `each(n, r)` each make n calls in round r; `rounds` case
// timings in all. Each timing follows an untimed quarter of itself, so that it
// starts from its own warm state rather than from the other's.
template <typename Base, typename Case>
Interleaved interleaved(int rounds, int n, Base&& base, Case&& each) {
    auto timed = [n](auto& f, int r) {
        f(n / 4, r);
        const double start = now_ns();
        f(n, r);
        return (now_ns() - start) / n;
    };
    std::vector<double> bases, cases, ratios;
    bases.push_back(timed(base, 0));
    for (int r = 0; r < rounds; ++r) {
        cases.push_back(timed(each, r));
        bases.push_back(timed(base, r));
        ratios.push_back(cases.back() / ((bases[r] + bases[r + 1]) / 2));
    }
    return {spread_of(ratios), spread_of(cases).median, spread_of(bases).median, ratios};
}

// The median ratio of each of `placements` placements, round r having used
// placement r mod placements: their least and greatest.
inline Spread by_placement(const Interleaved& t, int placements) {
    std::vector<double> medians;
    for (int p = 0; p < placements; ++p) {
        std::vector<double> v;
        for (size_t r = size_t(p); r < t.ratios.size(); r += size_t(placements)) v.push_back(t.ratios[r]);
        if (!v.empty()) medians.push_back(spread_of(v).median);
    }
    std::sort(medians.begin(), medians.end());
    return {spread_of(medians).median, medians.front(), medians.back()};
}
