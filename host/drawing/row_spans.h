// Where a picture changed, row by row: for each row a few spans of columns,
// [begin, end), that may differ from the picture before. Spans that meet or
// lie close are one, and a row keeps at most a few: beyond, the two nearest
// become one. So a span may hold unchanged pixels too, but two needles far
// apart on a row cost only their own columns, and a picture whose changes
// lie in a few rows costs only those rows to follow.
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
    static constexpr int MOST = 4;  // spans a row keeps
    static constexpr int GAP = 8;   // spans closer than this are one: apart they would cost more

    // A row's spans, left to right, apart from one another.
    struct Row {
        Span spans[MOST + 1];  // one more while a span is being added
        int count = 0;
        const Span* begin() const { return spans; }
        const Span* end() const { return spans + count; }
        bool empty() const { return count == 0; }
        // From the first span's begin to the last one's end.
        Span hull() const { return count ? Span{spans[0].begin, spans[count - 1].end} : Span{}; }
    };

    // Nothing changed, in a picture `height` rows high.
    void clear(int height);
    // Everything changed: every row's columns [0, width).
    void fill(int width, int height);
    // Row y's columns [begin, end); nothing for a row outside the picture.
    void add(int y, int begin, int end);
    // Every span of `other` into row y.
    void add(int y, const Row& other) {
        for (const Span& s : other) add(y, s.begin, s.end);
    }

    int height() const { return int(rows_.size()); }
    const Row& row(int y) const { return rows_[size_t(y)]; }
    bool empty() const { return first_ > last_; }
    // Rows [first_row(), last_row()] hold every span.
    int first_row() const { return first_; }
    int last_row() const { return last_; }
    // The smallest rectangle holding every span.
    PanelRect bounds() const;

private:
    std::vector<Row> rows_;
    int first_ = 0, last_ = -1;
};

// Rectangles that together hold every span of `spans`, into `out`: one for
// each separate change, and a change that runs aslant (a needle) cut into
// strips, each rectangle at most WASTE times the span pixels it holds, unless
// there would be more than MOST_RECTS; then the two whose union adds least
// become one, until there are no more. Rows top down, each's rectangles
// left to right as they started. `work` is room kept between calls.
inline constexpr int RECT_WASTE = 2;
inline constexpr size_t MOST_RECTS = 64;
struct RectWork {
    struct Open {
        PanelRect rect;
        int64_t held;  // span pixels in it
        int last;      // the last row a span went into
    };
    std::vector<Open> open;
};
void rectangles_of(const RowSpans& spans, std::vector<PanelRect>& out, RectWork& work);

// The pixels of `picture` inside `where` that differ from `before` (the same
// size), each row's span narrowed to its first and last such pixel, into
// `differ`.
void find_changes(const Picture& before, const Picture& picture, const RowSpans& where, RowSpans& differ);
// The same for two RGBA pictures `width` pixels wide and `where.height()`
// rows high, given by their bytes.
void find_changes(const uint8_t* before, const uint8_t* picture, int width, const RowSpans& where, RowSpans& differ);

}  // namespace panelhost
