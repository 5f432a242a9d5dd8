// Where pictures changed, row by row: spans that meet or lie close become
// one, a row keeps at most a few (the nearest two joining beyond), and the
// changes between two pictures come out as the runs that differ.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drawing/row_spans.h"

using namespace panelhost;

namespace {

using Spans = std::vector<std::pair<int, int>>;

Spans spans_of(const RowSpans& r, int y) {
    Spans out;
    for (const Span& s : r.row(y)) out.push_back({s.begin, s.end});
    return out;
}

TEST(RowSpans, AddedSpansJoinWhereTheyMeetOrLieCloseAndARowKeepsAFew) {
    constexpr int G = RowSpans::GAP;
    const struct {
        const char* what;
        Spans added;
        Spans want;
    } cases[] = {
        {"one", {{10, 20}}, {{10, 20}}},
        {"apart, kept in order", {{100, 110}, {10, 20}}, {{10, 20}, {100, 110}}},
        {"overlapping", {{10, 20}, {15, 30}}, {{10, 30}}},
        {"within the gap", {{10, 20}, {20 + G, 40}}, {{10, 40}}},
        {"just beyond the gap", {{10, 20}, {21 + G, 40}}, {{10, 20}, {21 + G, 40}}},
        {"one bridging two", {{10, 20}, {60, 70}, {18, 62}}, {{10, 70}}},
        {"empty ones add nothing", {{10, 20}, {30, 30}, {50, 40}}, {{10, 20}}},
        {"a fifth: the nearest two join",
         {{0, 10}, {100, 110}, {200, 210}, {300, 310}, {125, 130}},
         {{0, 10}, {100, 130}, {200, 210}, {300, 310}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowSpans r;
        r.clear(4);
        for (const auto& [b, e] : c.added) r.add(2, b, e);
        EXPECT_EQ(spans_of(r, 2), c.want);
        EXPECT_LE(int(spans_of(r, 2).size()), RowSpans::MOST);
        EXPECT_TRUE(r.row(1).empty());
    }
}

TEST(RowSpans, RowsOutsideThePictureAddNothingAndBoundsHoldEverySpan) {
    RowSpans r;
    r.clear(10);
    EXPECT_TRUE(r.empty());
    r.add(-1, 0, 5);
    r.add(10, 0, 5);
    EXPECT_TRUE(r.empty());
    r.add(3, 40, 50);
    r.add(7, 5, 9);
    r.add(7, 60, 70);
    EXPECT_EQ((r.first_row()), 3);
    EXPECT_EQ((r.last_row()), 7);
    const PanelRect b = r.bounds();
    EXPECT_EQ(std::vector<int>({b.x, b.y, b.width, b.height}), std::vector<int>({5, 3, 65, 5}));
    r.clear(10);  // the same height again: only what was added is cleared
    EXPECT_TRUE(r.empty());
    EXPECT_TRUE(r.row(7).empty());
    r.fill(12, 10);
    EXPECT_EQ(spans_of(r, 9), Spans({{0, 12}}));
}

TEST(RowSpans, ChangesBetweenPicturesAreTheRunsThatDiffer) {
    Picture before, after;
    before.width = after.width = 100;
    before.height = after.height = 3;
    before.rgba.assign(100 * 3 * 4, 7);
    after = before;
    // Row 1: pixels 5, 6 and 6 + GAP (one run, the gap not wider than GAP),
    // and 60; row 2: pixel 99, outside what may differ.
    for (int x : {5, 6, 6 + RowSpans::GAP, 60}) after.rgba[(100 + x) * 4 + 1] = 8;
    after.rgba[(200 + 99) * 4] = 9;
    RowSpans where, differ;
    where.fill(100, 3);
    where.clear(3);  // after a fill, every row cleared
    where.add(1, 0, 100);
    where.add(2, 0, 90);
    find_changes(before, after, where, differ);
    EXPECT_EQ(spans_of(differ, 1), Spans({{5, 7 + RowSpans::GAP}, {60, 61}}));
    EXPECT_TRUE(differ.row(0).empty());
    EXPECT_TRUE(differ.row(2).empty());
}

// Rectangles for a frame's change: each span held by one, a change aslant
// cut into strips of at most RECT_WASTE times their spans' pixels, separate
// changes in rectangles of their own, and no more than MOST_RECTS.
struct Shape {
    const char* name;
    std::vector<std::pair<int, Span>> spans;  // row, columns
};

int64_t pixels_of(const Shape& shape) {
    int64_t n = 0;
    for (const auto& [y, s] : shape.spans) n += s.end - s.begin;
    return n;
}

TEST(RowSpans, ARectangleForEachChangeAndStripsForOneAslant) {
    Shape aslant{"a band at 45 degrees, 6 wide and 60 high"};
    for (int y = 0; y < 60; ++y) aslant.spans.push_back({y, {y, y + 6}});
    Shape apart{"two blocks far apart"};
    for (int y = 10; y < 20; ++y) apart.spans.push_back({y, {5, 25}});
    for (int y = 40; y < 50; ++y) apart.spans.push_back({y, {150, 160}});
    Shape dots{"dots, more than a frame keeps rectangles"};
    for (int i = 0; i < 100; ++i) dots.spans.push_back({(i / 10) * 3, {(i % 10) * 20, (i % 10) * 20 + 2}});
    Shape v{"a V whose arms meet at the bottom"};
    for (int y = 0; y < 20; ++y) {
        v.spans.push_back({y, {y, y + 3}});
        v.spans.push_back({y, {60 - y, 63 - y}});
    }
    RectWork work;
    std::vector<PanelRect> rects;
    for (const Shape* shape : {&aslant, &apart, &dots, &v}) {
        SCOPED_TRACE(shape->name);
        RowSpans spans;
        spans.clear(100);
        for (const auto& [y, s] : shape->spans) spans.add(y, s.begin, s.end);
        rectangles_of(spans, rects, work);
        ASSERT_FALSE(rects.empty());
        EXPECT_LE(rects.size(), MOST_RECTS);
        for (const auto& [y, s] : shape->spans) {
            bool held = false;
            for (const PanelRect& r : rects) held |= r.contains(s.begin, y) && r.contains(s.end - 1, y);
            EXPECT_TRUE(held) << "row " << y << " columns " << s.begin << " to " << s.end << " in no rectangle";
        }
        int64_t area = 0;
        for (const PanelRect& r : rects) area += int64_t(r.width) * r.height;
        if (shape != &dots) { EXPECT_LE(area, RECT_WASTE * pixels_of(*shape)); }
        if (shape == &aslant) { EXPECT_GT(rects.size(), 5u); }
        if (shape == &apart) {
            ASSERT_EQ(rects.size(), 2u);
            EXPECT_EQ(std::tie(rects[0].x, rects[0].y, rects[0].width, rects[0].height), std::make_tuple(5, 10, 20, 10));
            EXPECT_EQ(std::tie(rects[1].x, rects[1].y, rects[1].width, rects[1].height),
                      std::make_tuple(150, 40, 10, 10));
        }
    }
    RowSpans none;
    none.clear(10);
    rectangles_of(none, rects, work);
    EXPECT_TRUE(rects.empty());
}

}  // namespace
