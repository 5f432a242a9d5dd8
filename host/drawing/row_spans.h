// Where a picture changed, row by row: for each row the columns
// [begin, end) that may differ from the picture before. A row's span is the
// hull of what was added to it, so it may hold unchanged pixels too; a
// picture whose changes lie in a few rows costs only those rows to follow.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "drawing/host_image.h"

namespace panelhost {

struct PanelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px - x < width && py - y < height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

struct Span {
    int32_t begin = 0, end = 0;
    bool empty() const { return begin >= end; }
};

class RowSpans {
public:
    // Nothing changed, in a picture `height` rows high.
    void clear(int height);
    // Everything changed: every row's columns [0, width).
    void fill(int width, int height);
    // Row y's columns [begin, end), clipped to nothing outside the rows.
    void add(int y, int begin, int end) {
        if (y < 0 || y >= int(rows_.size()) || begin >= end) return;
        Span& s = rows_[size_t(y)];
        if (s.empty()) {
            s = {begin, end};
        } else {
            s.begin = std::min(s.begin, begin);
            s.end = std::max(s.end, end);
        }
        first_ = std::min(first_, y);
        last_ = std::max(last_, y);
    }

    int height() const { return int(rows_.size()); }
    const Span& operator[](int y) const { return rows_[size_t(y)]; }
    bool empty() const { return first_ > last_; }
    // Rows [first_row(), last_row()] hold every span that is not empty.
    int first_row() const { return first_; }
    int last_row() const { return last_; }
    // The smallest rectangle holding every span.
    PanelRect bounds() const;

private:
    std::vector<Span> rows_;
    int first_ = 0, last_ = -1;
};

// The pixels of `picture` inside `where` that differ from `before` (the same
// size), each row's span narrowed to its first and last such pixel, into
// `differ`.
void find_changes(const Picture& before, const Picture& picture, const RowSpans& where, RowSpans& differ);
// The same for two RGBA pictures `width` pixels wide and `where.height()`
// rows high, given by their bytes.
void find_changes(const uint8_t* before, const uint8_t* picture, int width, const RowSpans& where, RowSpans& differ);

}  // namespace panelhost
