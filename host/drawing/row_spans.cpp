/*
 * Collects changed columns row by row, narrows them to the pixels that really differ, and covers
 * them with rectangles. clear() sets the number of rows, and add() drops spans for rows outside
 * it, so it has to come first. Spans are stored only through add(), which keeps each row sorted
 * and the first and last used rows current; bounds(), rectangles_of() and find_changes() rely on
 * both to visit just those rows. find_changes() feeds its results back through add(), so they obey
 * the same limits.
 */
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
    // first_ beyond last_ is the empty state; the min and max in add() then pull both to the first
    // row added.
    first_ = int(rows_.size());
    last_ = -1;
}

void RowSpans::fill(int width, int height) {
    clear(height);
    for (int y = 0; y < height; ++y) add(y, 0, width);
}

void RowSpans::add(int y, int begin, int end) {
    // Refusing empty ranges here means that rows first_ and last_ hold at least one span whenever
    // the object isn't empty.
    if (y < 0 || y >= int(rows_.size()) || begin >= end) return;
    Row& r = rows_[size_t(y)];
    // Every span the new one meets, or lies within GAP of, becomes part of it.
    int i = 0;
    while (i < r.count && r.spans[i].end + GAP < begin) ++i;
    // From here begin and end grow over the spans absorbed. With [0, 10) and [30, 40) held, adding
    // [15, 25) takes in both, since each lies 5 columns away, and leaves [0, 40).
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
        // The strict comparison keeps the leftmost pair on a tie: gaps of 20, 12, 40 and 12 join
        // the second and third spans. This brings the row back to MOST, freeing the spare slot for
        // the next add().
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
        // Rows between the first and the last may hold nothing.
        if (r.empty()) continue;
        left = std::min(left, r.spans[0].begin);
        right = std::max(right, r.spans[r.count - 1].end);
    }
    return {left, first_, right - left, last_ - first_ + 1};
}

namespace {

int64_t area(const PanelRect& r) { return int64_t(r.width) * r.height; }

PanelRect joined(const PanelRect& a, const PanelRect& b) {
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// Whether a span of row y may go into `o`: it meets o's columns (or lies
// within the gap that makes two spans one), in o's last row or the one below.
bool touches(const RectWork::Open& o, int y, const Span& s) {
    return (o.last == y - 1 || o.last == y) && s.begin <= o.rect.x + o.rect.width + RowSpans::GAP &&
           o.rect.x <= s.end + RowSpans::GAP;
}

}  // namespace

void rectangles_of(const RowSpans& spans, std::vector<PanelRect>& out, RectWork& work) {
    out.clear();
    auto& open = work.open;
    open.clear();
    // The extra pass one row below the last adds no span, so it moves every rectangle still open
    // into `out`.
    for (int y = spans.first_row(); y <= spans.last_row() + 1; ++y) {
        if (y <= spans.last_row()) {
            for (const Span& s : spans.row(y)) {
                const PanelRect line{s.begin, y, s.end - s.begin, 1};
                RectWork::Open* into = nullptr;
                for (RectWork::Open& o : open) {
                    if (!touches(o, y, s)) continue;
                    // Take 10-pixel spans moving 5 columns right per row: three rows give a 20 x 3
                    // box, 60 <= 2 * 30, but a fourth would give 100 > 80, so it starts a new
                    // rectangle.
                    if (area(joined(o.rect, line)) <= RECT_WASTE * (o.held + line.width)) {
                        into = &o;
                        break;
                    }
                }
                if (into) {
                    into->rect = joined(into->rect, line);
                    into->held += line.width;
                    into->last = y;
                } else {
                    open.push_back({line, line.width, y});
                }
            }
        }
        // Those no span of this row went into are done.
        size_t kept = 0;
        for (const RectWork::Open& o : open) {
            if (o.last == y) open[kept++] = o;
            else out.push_back(o.rect);
        }
        open.resize(kept);
    }
    while (out.size() > MOST_RECTS) {
        size_t a = 0, b = 1;
        int64_t least = INT64_MAX;
        // Rectangles can overlap, so `added` may be negative; such pairs go first.
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t j = i + 1; j < out.size(); ++j)
                if (const int64_t added = area(joined(out[i], out[j])) - area(out[i]) - area(out[j]); added < least) {
                    least = added;
                    a = i;
                    b = j;
                }
        // a is below b, so erasing b leaves a's index valid.
        out[a] = joined(out[a], out[b]);
        out.erase(out.begin() + ptrdiff_t(b));
    }
}

void find_changes(const Picture& before, const Picture& picture, const RowSpans& where, RowSpans& differ) {
    // Rows past the picture's height have no pixels to compare, so they are cut off first.
    if (where.height() > picture.height) {
        RowSpans clipped;
        clipped.clear(picture.height);
        for (int y = where.first_row(); y <= where.last_row() && y < picture.height; ++y) clipped.add(y, where.row(y));
        return find_changes(before.rgba.data(), picture.rgba.data(), picture.width, clipped, differ);
    }
    find_changes(before.rgba.data(), picture.rgba.data(), picture.width, where, differ);
}

void find_changes(const uint8_t* before, const uint8_t* picture, int width, const RowSpans& where, RowSpans& differ) {
    // This empties `differ` before `where` is read, so the two must be different objects.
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
                // The search window moves on with each difference found. Differences at columns 3,
                // 9 and 20 give [3, 10) and [20, 21): after 9 it looks only as far as 17.
                for (int32_t at = x + 1; at < end && at <= last + RowSpans::GAP; ++at)
                    if (!same(at)) last = at;
                differ.add(y, x, last + 1);
                x = last + 1;
            }
        }
    }
}

}  // namespace panelhost
