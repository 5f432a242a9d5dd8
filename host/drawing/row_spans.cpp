#include "drawing/row_spans.h"

#include <string.h>

namespace panelhost {

void RowSpans::clear(int height) {
    if (int(rows_.size()) == std::max(0, height)) {
        // Only the rows that hold spans, so that clearing costs what was added.
        for (int y = first_; y <= last_; ++y) rows_[size_t(y)].count = 0;
    } else {
        rows_.assign(size_t(std::max(0, height)), Row{});
    }
    first_ = int(rows_.size());
    last_ = -1;
}

void RowSpans::fill(int width, int height) {
    clear(height);
    for (int y = 0; y < height; ++y) add(y, 0, width);
}

void RowSpans::add(int y, int begin, int end) {
    if (y < 0 || y >= int(rows_.size()) || begin >= end) return;
    Row& r = rows_[size_t(y)];
    // Every span the new one meets, or lies within GAP of, becomes part of it.
    int i = 0;
    while (i < r.count && r.spans[i].end + GAP < begin) ++i;
    int j = i;
    while (j < r.count && r.spans[j].begin <= end + GAP) {
        begin = std::min(begin, r.spans[j].begin);
        end = std::max(end, r.spans[j].end);
        ++j;
    }
    // Spans [i, j) make way for one.
    const int removed = j - i;
    if (removed != 1) {
        std::copy(r.spans + j, r.spans + r.count, r.spans + i + 1);
        r.count += 1 - removed;
    }
    r.spans[i] = {begin, end};
    if (r.count > MOST) {
        // One too many: the two nearest become one.
        int nearest = 0;
        for (int k = 1; k + 1 < r.count; ++k)
            if (r.spans[k + 1].begin - r.spans[k].end < r.spans[nearest + 1].begin - r.spans[nearest].end) nearest = k;
        r.spans[nearest].end = r.spans[nearest + 1].end;
        std::copy(r.spans + nearest + 2, r.spans + r.count, r.spans + nearest + 1);
        --r.count;
    }
    first_ = std::min(first_, y);
    last_ = std::max(last_, y);
}

PanelRect RowSpans::bounds() const {
    if (empty()) return {};
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (int y = first_; y <= last_; ++y) {
        const Row& r = rows_[size_t(y)];
        if (r.empty()) continue;
        left = std::min(left, r.spans[0].begin);
        right = std::max(right, r.spans[r.count - 1].end);
    }
    return {left, first_, right - left, last_ - first_ + 1};
}

void find_changes(const Picture& before, const Picture& picture, const RowSpans& where, RowSpans& differ) {
    if (where.height() > picture.height) {
        RowSpans clipped;
        clipped.clear(picture.height);
        for (int y = where.first_row(); y <= where.last_row() && y < picture.height; ++y) clipped.add(y, where.row(y));
        return find_changes(before.rgba.data(), picture.rgba.data(), picture.width, clipped, differ);
    }
    find_changes(before.rgba.data(), picture.rgba.data(), picture.width, where, differ);
}

void find_changes(const uint8_t* before, const uint8_t* picture, int width, const RowSpans& where, RowSpans& differ) {
    differ.clear(where.height());
    for (int y = where.first_row(); y <= where.last_row(); ++y) {
        const uint8_t* a = before + size_t(y) * width * 4;
        const uint8_t* b = picture + size_t(y) * width * 4;
        auto same = [&](int32_t x) { return memcmp(a + size_t(x) * 4, b + size_t(x) * 4, 4) == 0; };
        for (const Span& s : where.row(y)) {
            const int32_t begin = std::max(0, s.begin), end = std::min(width, s.end);
            // Each run of differing pixels, as the spans take them.
            for (int32_t x = begin; x < end;) {
                while (x < end && same(x)) ++x;
                if (x == end) break;
                int32_t last = x;
                for (int32_t at = x + 1; at < end && at <= last + RowSpans::GAP; ++at)
                    if (!same(at)) last = at;
                differ.add(y, x, last + 1);
                x = last + 1;
            }
        }
    }
}

}  // namespace panelhost
