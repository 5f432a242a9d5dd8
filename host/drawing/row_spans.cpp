#include "drawing/row_spans.h"

#include <string.h>

namespace panelhost {

void RowSpans::clear(int height) {
    rows_.assign(size_t(std::max(0, height)), Span{});
    first_ = int(rows_.size());
    last_ = -1;
}

void RowSpans::fill(int width, int height) {
    rows_.assign(size_t(std::max(0, height)), width > 0 ? Span{0, width} : Span{});
    first_ = width > 0 ? 0 : int(rows_.size());
    last_ = width > 0 ? height - 1 : -1;
}

PanelRect RowSpans::bounds() const {
    if (empty()) return {};
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (int y = first_; y <= last_; ++y) {
        const Span& s = rows_[size_t(y)];
        if (s.empty()) continue;
        left = std::min(left, s.begin);
        right = std::max(right, s.end);
    }
    return {left, first_, right - left, last_ - first_ + 1};
}

void find_changes(const Picture& before, const Picture& picture, const RowSpans& where, RowSpans& differ) {
    if (where.height() > picture.height) {
        RowSpans clipped;
        clipped.clear(picture.height);
        for (int y = where.first_row(); y <= where.last_row() && y < picture.height; ++y)
            clipped.add(y, where[y].begin, where[y].end);
        return find_changes(before.rgba.data(), picture.rgba.data(), picture.width, clipped, differ);
    }
    find_changes(before.rgba.data(), picture.rgba.data(), picture.width, where, differ);
}

void find_changes(const uint8_t* before, const uint8_t* picture, int width, const RowSpans& where, RowSpans& differ) {
    differ.clear(where.height());
    for (int y = where.first_row(); y <= where.last_row(); ++y) {
        const Span s = where[y];
        const int32_t begin = std::max(0, s.begin), end = std::min(width, s.end);
        if (begin >= end) continue;
        const uint8_t* a = before + size_t(y) * width * 4;
        const uint8_t* b = picture + size_t(y) * width * 4;
        auto same = [&](int32_t x) { return memcmp(a + size_t(x) * 4, b + size_t(x) * 4, 4) == 0; };
        int32_t first = begin;
        while (first < end && same(first)) ++first;
        if (first == end) continue;
        int32_t last = end - 1;
        while (same(last)) --last;
        differ.add(y, first, last + 1);
    }
}

}  // namespace panelhost
