"""Artwork and click sound of the wzt_sparkbox ignitor switch.

Both pictures are 56 x 94 and share one colour table; the IGN picture is an
icon laid exactly over the OFF background, so neither holds see-through
black.  Light falls from the upper left.
"""
import math
import struct

import dib
from raster import Canvas, font

WIDTH, HEIGHT = 56, 94
RAMP_STEPS = 32
MID_GREY_ENTRY = 184
# Ramp entries the pictures may use; the lit IGN lettering adds entry 29.
RAMP_USED = range(4, 26)
LIT_ENTRY = 29


def ramp_level(i):
    return round(i * 255 / (RAMP_STEPS - 1))


def palette():
    table = [(ramp_level(i),) * 3 for i in range(RAMP_STEPS)]
    table += [(0, 0, 0)] * (256 - RAMP_STEPS)
    table[MID_GREY_ENTRY] = (128, 128, 128)
    return table


def quantise(level, entries):
    """The entry whose grey is nearest the level; ties go to the lower entry."""
    table = palette()
    return min(entries, key=lambda i: (abs(table[i][0] - level), i))


# Rocker face rows (inclusive) and the order of its parts from the top.
FACE_X = (11, 44)
FACE_Y = (11, 82)
PARTS = {
    "off": [("blank", 12), ("small", "IGN", 20), ("large", "OFF", 40)],
    "ign": [("large", "IGN", 40), ("small", "OFF", 20), ("blank", 12)],
}


def plate_level(x, y):
    """Bezel plate with a bevelled rim and two screws."""
    if x == 0 or y == 0:
        return 206
    if x == 1 or y == 1:
        return 170
    if x == WIDTH - 1 or y == HEIGHT - 1:
        return 58
    if x == WIDTH - 2 or y == HEIGHT - 2:
        return 84
    for sx, sy in ((28, 4), (28, 89)):
        d = math.hypot(x - sx, y - sy)
        if d <= 2.3:
            slot = abs(x - sx + y - sy) <= 0.5
            return 44 if slot else 100 - 18 * (x - sx + y - sy)
    return 128


def draw(state):
    w, h = WIDTH, HEIGHT
    level = [[plate_level(x, y) for x in range(w)] for y in range(h)]
    # Recess around the rocker: shadowed on the upper and left walls, lit below and right.
    x0, x1 = FACE_X[0] - 2, FACE_X[1] + 2
    y0, y1 = FACE_Y[0] - 2, FACE_Y[1] + 2
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if x in (x0, x0 + 1) or y in (y0, y0 + 1):
                level[y][x] = 36 if (x == x0 or y == y0) else 48
            elif x in (x1, x1 - 1) or y in (y1, y1 - 1):
                level[y][x] = 190 if (x == x1 or y == y1) else 150

    ink = Canvas(w, h)
    letters = []              # (top, bottom, ink level) of lettered panels
    top = FACE_Y[0]
    lit = state == "ign"
    for part in PARTS[state]:
        kind, rows = part[0], part[-1]
        bottom = top + rows - 1
        for y in range(top, bottom + 1):
            t = (y - top) / max(1, rows - 1)
            for x in range(FACE_X[0], FACE_X[1] + 1):
                side = (x - FACE_X[0]) / (FACE_X[1] - FACE_X[0])
                if kind == "blank":
                    v = 56 - 10 * t
                elif kind == "small":
                    v = 66 + 8 * t
                else:
                    v = 100 - 22 * t
                level[y][x] = v - 10 * side
        if kind != "blank":
            label = part[1]
            size = 13 if kind == "large" else 8.5
            cx = (FACE_X[0] + FACE_X[1] + 1) / 2
            cy = (top + bottom + 1) / 2
            bright = 255 if (lit and label == "IGN") else (214 if kind == "large" else 196)
            letters.append((top, bottom, bright))
            ink.text(cx, cy, label, font("DejaVuSans-Bold.ttf", size))
        top = bottom + 1
    # The crest between the two panels catches the light; the blank strip meets it in shadow.
    crest = [y for y in range(FACE_Y[0] + 1, FACE_Y[1] + 1)
             if _part_at(state, y) != _part_at(state, y - 1)]
    for y in crest:
        kinds = {_part_at(state, y), _part_at(state, y - 1)}
        for x in range(FACE_X[0], FACE_X[1] + 1):
            level[y][x] = 132 if kinds == {"small", "large"} else 40

    cover = ink.coverage()
    entries = list(RAMP_USED) + [MID_GREY_ENTRY] + ([LIT_ENTRY] if lit else [])
    rows = []
    for y in range(h):
        bright = next((b for t, bt, b in letters if t <= y <= bt), 0)
        row = []
        for x in range(w):
            a = cover[y][x] / 255
            v = level[y][x] * (1 - a) + bright * a
            row.append(quantise(v, entries))
        rows.append(row)
    return dib.packed_dib(w, h, rows, palette(), colours_used=256)


def _part_at(state, y):
    top = FACE_Y[0]
    for part in PARTS[state]:
        if top <= y < top + part[-1]:
            return part[0]
        top += part[-1]
    return None


def draw_off():
    return draw("off")


def draw_ign():
    return draw("ign")


# Click: 22,050 Hz unsigned 8-bit mono, 438 frames.
RATE = 22050
FRAMES = 438
ONSET = 250               # about 11.3 ms of near-silence first
DECAY_FRAMES = 132        # the last 6 ms
REST = 127


def click_samples():
    """Near-rest lead-in with faint hiss, then a clipped, ringing snap that dies away."""
    samples = []
    seed = 0x2545F491
    ring_start = FRAMES - DECAY_FRAMES
    for n in range(FRAMES):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        hiss = (seed >> 16) % 11 - 5         # -5..5
        if n < ONSET:
            samples.append(REST + (1 if hiss == 5 else -1 if hiss == -5 else 0))
            continue
        t = n - ONSET
        if n < ring_start:
            envelope = 1.9 * (1 - math.exp(-t / 1.5))
        else:
            envelope = 1.9 * math.exp(-(n - ring_start) / 22.0)
        wave = math.sin(2 * math.pi * 2900 * t / RATE) + 0.35 * math.sin(2 * math.pi * 5300 * t / RATE)
        value = 128 + 127 * envelope * wave / 1.35 + envelope * hiss * 2
        samples.append(max(0, min(255, round(value))))
    return bytes(samples)


def click_wave():
    data = click_samples()
    fmt = struct.pack("<HHIIHHH", 1, 1, RATE, RATE, 1, 8, 36)
    body = (b"WAVE"
            + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"fact" + struct.pack("<II", 4, len(data))
            + b"data" + struct.pack("<I", len(data)) + data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


IMAGES = [
    ("rocker_off.bmp", 4096, draw_off),
    ("rocker_ign.bmp", 8192, draw_ign),
]
DATA = [("click.wav", click_wave)]
PREVIEW_SCALE = 6
