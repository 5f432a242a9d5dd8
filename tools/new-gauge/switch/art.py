"""Artwork of @NAME@: a plate with the gauge's name, a switch (off, on) and a
light (dark, lit), as 24-bit bitmaps.

Every size and position is read from @NAME@.h (the plate's size, where the
switch and the light sit and how large they are), so the art lies where the
records place it and the click area covers the switch: change them there.
Pure black is the host's see-through colour: only the light's corners hold
it, and every other colour here keeps clear of it."""
import os

from PIL import Image

import gauge_header
from raster import Canvas, bmp, font

FACE = (176, 178, 184)
EDGE = (92, 94, 100)
INK = (24, 24, 28)
SLOT = (44, 44, 50)
LEVER = (214, 214, 220)
LEVER_SHADE = (150, 150, 158)
BEZEL = (70, 70, 76)
DARK_LENS = (86, 58, 18)
LIT_LENS = (255, 184, 40)
LIT_GLOW = (255, 236, 150)
SEE_THROUGH = (0, 0, 0)


def header():
    """The gauge's constants, as @NAME@.h declares them."""
    return gauge_header.read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "@NAME@.h"))


def rectangle(canvas, left, top, right, bottom):
    canvas.polygon([(left, top), (right, top), (right, bottom), (left, bottom)])


def paint(width, height, base, layers):
    """A picture of `base`, each (canvas, colour) of `layers` laid over it in
    turn as far as the canvas covers each pixel."""
    picture = Image.new("RGB", (width, height), base)
    for canvas, colour in layers:
        coverage = Image.frombytes("L", (width, height), bytes(sum(canvas.coverage(), [])))
        picture.paste(Image.new("RGB", (width, height), colour), (0, 0), coverage)
    return picture


def plate():
    """The face inside a two-pixel edge, the gauge's name centred above the
    switch and the light."""
    h = header()
    w, ht = h["PLATE_WIDTH"], h["PLATE_HEIGHT"]
    face = Canvas(w, ht)
    rectangle(face, 2, 2, w - 2, ht - 2)
    ink = Canvas(w, ht)
    name = "@NAME@".upper()
    band = min(h["SWITCH_AT"][1], h["LIGHT_AT"][1])  # above both
    size = 9
    while size > 4 and ink.text_size(name, font("DejaVuSans-Bold.ttf", size))[0] > w - 8:
        size -= 1
    ink.text(w / 2, band / 2 + 1, name, font("DejaVuSans-Bold.ttf", size))
    return paint(w, ht, EDGE, [(face, FACE), (ink, INK)])


def switch(on):
    """A slot with the lever from its middle to the top (on) or the bottom
    (off), a knob at the lever's end."""
    h = header()
    w, ht = h["SWITCH_WIDTH"], h["SWITCH_HEIGHT"]
    slot = Canvas(w, ht)
    rectangle(slot, 2, 2, w - 2, ht - 2)
    middle = ht / 2
    knob = w / 4
    end = 4 + knob if on else ht - 4 - knob
    lever = Canvas(w, ht)
    rectangle(lever, w / 2 - w / 10, min(middle, end), w / 2 + w / 10, max(middle, end))
    shade = Canvas(w, ht)
    shade.circle(w / 2, end, knob)
    cap = Canvas(w, ht)
    cap.circle(w / 2, end, knob - 1.5)
    return paint(w, ht, EDGE, [(slot, SLOT), (lever, LEVER_SHADE), (shade, LEVER_SHADE), (cap, LEVER)])


def light(lit):
    """A lens in a round bezel, see-through beyond the bezel."""
    size = header()["LIGHT_SIZE"]
    r = size / 2
    bezel = Canvas(size, size)
    bezel.circle(r, r, r)
    lens = Canvas(size, size)
    lens.circle(r, r, r - max(2.0, size / 8))
    layers = [(bezel, BEZEL), (lens, LIT_LENS if lit else DARK_LENS)]
    if lit:
        glow = Canvas(size, size)
        glow.circle(r - size / 8, r - size / 8, size / 6)
        layers.append((glow, LIT_GLOW))
    # The bezel's edge blends into the plate's face; beyond it, nothing.
    picture = paint(size, size, FACE, layers)
    outside = bezel.coverage()
    for y in range(size):
        for x in range(size):
            if outside[y][x] == 0:
                picture.putpixel((x, y), SEE_THROUGH)
    return picture


# File name and what makes its bytes (@NAME@.rc gives the resource ids).
DATA = [
    ("plate.bmp", lambda: bmp(plate())),
    ("switch_off.bmp", lambda: bmp(switch(False))),
    ("switch_on.bmp", lambda: bmp(switch(True))),
    ("light_dark.bmp", lambda: bmp(light(False))),
    ("light_lit.bmp", lambda: bmp(light(True))),
]
PREVIEW_SCALE = 4
