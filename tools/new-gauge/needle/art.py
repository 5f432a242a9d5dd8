"""Artwork of @NAME@: a dial marked every tenth of the needle's scale,
numbered every fifth, and a needle pointing right (as the host wants needle
bitmaps) that turns about a pixel near its left end.

Every size and position is read from @NAME@.h (the dial's size, the ring of
marks, the needle's pivot and reach, the scale), so the art follows the
records: change them there. Pure black is the host's see-through colour, so
every shape keeps it strictly outside and nowhere inside."""
import math
import os

import dib
import gauge_header
from raster import Canvas, bar, font

# Measured from the ring of marks: the disc and face beyond it, the long marks
# (the ends and the middle) and the numerals inside it.
DISC_BEYOND_MARKS = 9.5
FACE_BEYOND_MARKS = 4.0
LONG_MARKS_LONGER = 8.0
NUMERALS_INSIDE_LONG_MARKS = 4.0
NAME_BELOW_CENTRE = 62
FACE_LEVEL = 44
BEZEL_LEVEL = 96
INK_LEVEL = 245


def header():
    """The gauge's constants, as @NAME@.h declares them."""
    return gauge_header.read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "@NAME@.h"))


def direction(degrees):
    a = math.radians(degrees)
    return math.sin(a), -math.cos(a)


def label(value):
    return ("%.6g" % value).replace("-", "\u2212")


def draw_dial():
    h = header()
    s, size = h["NEEDLE_SCALE"], h["DIAL_SIZE"]
    mark_inner, mark_outer = h["MARK_INNER"], h["MARK_OUTER"]
    long_inner = mark_inner - LONG_MARKS_LONGER
    numeral_ring = long_inner - NUMERALS_INSIDE_LONG_MARKS
    # The continuous coordinates of the centre of the turning pixel.
    cx, cy = s["centre"][0] + 0.5, s["centre"][1] + 0.5
    ink = Canvas(size, size)
    for tenth in range(11):
        ux, uy = direction(s["start_degrees"] + s["sweep_degrees"] * tenth / 10)
        long_mark = tenth in (0, 5, 10)
        inner = long_inner if long_mark else mark_inner
        ink.polygon(bar(cx + ux * inner, cy + uy * inner, cx + ux * mark_outer, cy + uy * mark_outer,
                        3.0 if long_mark else 1.6))
    numerals = font("DejaVuSans-Bold.ttf", 11)
    for fifth in range(6):
        if fifth == 5 and s["sweep_degrees"] >= 360:
            break  # a full turn: the last numeral would sit on the first
        value = s["low"] + (s["high"] - s["low"]) * fifth / 5
        ux, uy = direction(s["start_degrees"] + s["sweep_degrees"] * fifth / 5)
        text = label(value)
        tw, th = ink.text_size(text, numerals)
        r = numeral_ring - (abs(ux) * tw / 2 + abs(uy) * th / 2)
        ink.text(cx + ux * r, cy + uy * r, text, numerals)
    ink.text(cx, cy + NAME_BELOW_CENTRE, "@NAME@".upper(), font("DejaVuSans-Bold.ttf", 9))

    cover = ink.coverage()
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r > mark_outer + DISC_BEYOND_MARKS:
                row.append(0)
                continue
            base = FACE_LEVEL if r <= mark_outer + FACE_BEYOND_MARKS else BEZEL_LEVEL
            a = cover[y][x] / 255
            level = base * (1 - a) + INK_LEVEL * a
            row.append(max(1, min(127, round(level * 127 / 255))))
        rows.append(row)
    # Entry 0 is the see-through black; 1..127 a grey ramp; 128..255 unused.
    palette = [(0, 0, 0)] + [(round(i * 255 / 127),) * 3 for i in range(1, 128)] + [(0, 0, 0)] * 128
    return dib.packed_dib(size, size, rows, palette, colours_used=256)


def draw_needle():
    """A bar tapering to its tip, NEEDLE_REACH pixels past the turning point
    NEEDLE_PIVOT, and a round hub over the turning point."""
    gauge = header()
    pivot = gauge["NEEDLE_PIVOT"]
    w, h = pivot[0] + gauge["NEEDLE_REACH"] + 1, 2 * pivot[1] + 1
    rows = [[0] * w for _ in range(h)]
    for x in range(w):
        half = 2 if x <= pivot[0] + 20 else (1 if x < w - 12 else 0)
        for y in range(pivot[1] - half, pivot[1] + half + 1):
            rows[y][x] = 230
    for y in range(h):
        for x in range(0, 2 * pivot[0] + 1):
            if math.hypot(x - pivot[0], y - pivot[1]) <= 3.2:
                rows[y][x] = 150
    palette = [(i, i, i) for i in range(256)]
    return dib.packed_dib(w, h, rows, palette, colours_used=256)


# File name, resource id (@NAME@.rc), drawing function.
IMAGES = [
    ("dial.bmp", 4096, draw_dial),
    ("needle.bmp", 8192, draw_needle),
]
PREVIEW_SCALE = 3
