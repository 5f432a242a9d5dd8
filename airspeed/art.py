"""Artwork of the KVR_Q11.Asi airspeed indicator.

The needles turn about dial pixel (145, 147) at half a degree per knot,
clockwise from straight up; the needle images' turning points are (37, 10)
(white) and (0, 3) (red).  Pure black is the host's see-through colour, so
every shape keeps it strictly outside and nowhere inside.
"""
import math

import dib
from raster import Canvas, bar, font

CENTRE = (145, 147)
BLACK = (0, 0, 0)

# Dial geometry, in pixels from the centre.
DISC_CX = 145.5          # half a pixel right of the turning point: columns 9..282
DISC_RADIUS = 136.6      # edge pixels lie 136..137 out
MARK_OUTER = 127.0
MARK_INNER_SHORT = 118.0
MARK_INNER_LONG = 109.0
NUMERAL_RING = 104.0     # numerals keep inside this radius
DEGREES_PER_KNOT = 0.5
FULL_SCALE = 650

FACE_LEVEL = 48
INK_LEVEL = 240


def dial_palette():
    # Entry 0 is the see-through black; 1..127 a grey ramp; 128..255 unused.
    return [BLACK] + [(round(i * 255 / 127),) * 3 for i in range(1, 128)] + [BLACK] * 128


def knots_direction(knots):
    a = math.radians(knots * DEGREES_PER_KNOT)
    return math.sin(a), -math.cos(a)


def in_disc(x, y):
    return (x - DISC_CX) ** 2 + (y - CENTRE[1]) ** 2 <= DISC_RADIUS ** 2


def face_level(x, y):
    """Face, a dark groove and a bezel lit from the upper left."""
    dx, dy = x - CENTRE[0], y - CENTRE[1]
    r = math.hypot(dx, dy)
    if r <= 131.0:
        return FACE_LEVEL
    if r <= 133.0:
        return 28
    light = (-dx - dy) / (r * math.sqrt(2))      # 1 at the upper left, -1 lower right
    return round(104 + 44 * light)


def draw_dial():
    w, h = 292, 296
    ink = Canvas(w, h)
    # Continuous coordinates of the centre of pixel (145, 147).
    cx, cy = CENTRE[0] + 0.5, CENTRE[1] + 0.5
    for knots in range(0, FULL_SCALE + 1, 10):
        ux, uy = knots_direction(knots)
        long_mark = knots % 50 == 0
        inner = MARK_INNER_LONG if long_mark else MARK_INNER_SHORT
        width = 3.0 if long_mark else 1.6
        ink.polygon(bar(cx + ux * inner, cy + uy * inner,
                        cx + ux * MARK_OUTER, cy + uy * MARK_OUTER, width))

    numerals = font("DejaVuSans-Bold.ttf", 14)
    for knots in list(range(0, 601, 100)) + [650]:
        label = str(knots)
        ux, uy = knots_direction(knots)
        tw, th = ink.text_size(label, numerals)
        reach = abs(ux) * tw / 2 + abs(uy) * th / 2
        r = NUMERAL_RING - reach
        ink.text(cx + ux * r, cy + uy * r, label, numerals)

    ink.text(cx, cy - 44, "AIRSPEED", font("DejaVuSans-Bold.ttf", 13))
    ink.text(cx, cy + 42, "KNOTS", font("DejaVuSans-Bold.ttf", 12))

    cover = ink.coverage()
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            if not in_disc(x, y):
                row.append(0)
                continue
            a = cover[y][x] / 255
            level = face_level(x, y) * (1 - a) + INK_LEVEL * a
            row.append(max(1, min(127, round(level * 127 / 255))))
        rows.append(row)
    return dib.packed_dib(w, h, rows, dial_palette(), colours_used=0)


def draw_white_needle():
    w, h = 158, 25
    rows = [[0] * w for _ in range(h)]
    # Shaft: rows 7..17 at the root (column 54), one pixel on row 12 at the tip.
    root, tip, axis = 54, w - 1, 12
    for x in range(root, tip + 1):
        half = round(5 * (tip - x) / (tip - root))
        for y in range(axis - half, axis + half + 1):
            edge = half > 0 and abs(y - axis) == half
            rows[y][x] = 205 if edge else 250
    # Counterweight: two round lobes joined by a neck; the hub sits in the right one.
    lobes = ((42.0, 11.5, 11.6), (10.5, 11.5, 9.6))
    hub = (37, 10, 4.2)
    for y in range(h - 1):
        for x in range(1, root):
            dists = [math.hypot(x - lx, y - ly) - r for lx, ly, r in lobes]
            inside = min(dists) <= 0 or (10 <= x <= 42 and abs(y - 11.5) <= 4.5)
            if not inside:
                continue
            d_hub = math.hypot(x - hub[0], y - hub[1])
            if d_hub <= 1.0:
                level = 120
            elif d_hub <= hub[2]:
                level = 160
            elif min(dists) > -1.0 and min(dists) <= 0:
                level = 92           # lighter rim on the lobes' edge
            else:
                level = 66
            rows[y][x] = level
    palette = [(i, i, i) for i in range(256)]
    return dib.packed_dib(w, h, rows, palette, colours_used=256)


RED_SHADES = {
    1: (222, 0, 41),   # body
    2: (181, 0, 33),   # top edge
    3: (165, 0, 24),   # body ends
    4: (132, 0, 24),   # top edge ends
    5: (41, 0, 8),     # bottom shadow
}


def draw_red_needle():
    w, h = 117, 7
    rows = []
    for y in range(h):
        if y == 0:
            rows.append([4] + [2] * (w - 2) + [4])
        elif y == h - 1:
            rows.append([5] * w)
        else:
            rows.append([3] + [1] * (w - 2) + [3])
    palette = [(33, 0, 0)] + [RED_SHADES[i] for i in range(1, 6)] + [BLACK] * 250
    return dib.packed_dib(w, h, rows, palette, colours_used=256)


# Flag colours: 1..24 a ramp from black to the band's red, 24..87 the red
# blended to white for the letters; 88..255 black and unused.
FLAG_RED_STEPS = 24
FLAG_WHITE_STEPS = 63
# The band's top-right corner: three faint red pixels that both flags carry.
FLAG_CORNER = [2, 4, 2]


def flag_palette():
    table = [BLACK]
    table += [(33 * i // 4, 0, 0) for i in range(1, FLAG_RED_STEPS + 1)]
    red = table[FLAG_RED_STEPS]
    for j in range(1, FLAG_WHITE_STEPS + 1):
        t = j / FLAG_WHITE_STEPS
        table.append(tuple(round(c + (255 - c) * t) for c in red))
    table += [BLACK] * (256 - len(table))
    return table


def flag_geometry():
    """Top and bottom edges of the band as y = a - slope * x."""
    slope = 0.15
    top_at_right = 0.9        # top edge crosses row 0 only in the last columns
    thickness = 19.1
    top_a = top_at_right + slope * 65
    return slope, top_a, top_a + thickness


def draw_off_flag():
    w, h = 68, 30
    slope, top_a, bottom_a = flag_geometry()
    band = Canvas(w, h)
    band.polygon([(-1, top_a + slope), (w + 1, top_a - slope * (w + 1)),
                  (w + 1, bottom_a - slope * (w + 1)), (-1, bottom_a + slope)])
    letters = Canvas(w, h)
    mid_x = w / 2
    mid_y = (top_a + bottom_a) / 2 - slope * mid_x
    letters.rotated_text(mid_x, mid_y, "OFF", font("DejaVuSans-Bold.ttf", 15),
                         math.degrees(math.atan(slope)))
    band_cover, letter_cover = band.coverage(), letters.coverage()
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            c, l = band_cover[y][x] / 255, letter_cover[y][x] / 255
            if round(c * FLAG_RED_STEPS) == 0:
                row.append(0)
            elif l > 0:
                row.append(FLAG_RED_STEPS + round(l * FLAG_WHITE_STEPS))
            else:
                row.append(round(c * FLAG_RED_STEPS))
        rows.append(row)
    rows[0][w - 3:] = FLAG_CORNER
    return dib.packed_dib(w, h, rows, flag_palette(), colours_used=256)


def draw_blank_flag():
    w, h = 68, 30
    rows = [[0] * w for _ in range(h)]
    rows[0][w - 3:] = FLAG_CORNER
    return dib.packed_dib(w, h, rows, flag_palette(), colours_used=256)


# File name, resource id, drawing function.
IMAGES = [
    ("dial.bmp", 4096, draw_dial),
    ("white_needle.bmp", 8192, draw_white_needle),
    ("off_flag.bmp", 8195, draw_off_flag),
    ("blank_flag.bmp", 8198, draw_blank_flag),
    ("red_needle.bmp", 8211, draw_red_needle),
]

# tools/art/generate.py --preview enlarges each bitmap this much.
PREVIEW_SCALE = 3
