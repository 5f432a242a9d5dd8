"""Artwork of the example panel's fuel pump gauge: 24-bit BMP files, as
Pillow writes them. The plate's size and where the switch and the light sit
on it, with their sizes, are read from pump_panel.h.

Pure black is see-through to the panel host, so the art uses it only for the
light's corners; dark parts are a near-black grey."""
import os

from PIL import Image, ImageDraw, ImageFont

import gauge_header
from raster import bmp

_H = gauge_header.read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "pump_panel.h"))
PLATE = (_H["PUMP_PLATE_W"], _H["PUMP_PLATE_H"])
SWITCH_AT, SWITCH = _H["PUMP_SWITCH_AT"], (_H["PUMP_SWITCH_W"], _H["PUMP_SWITCH_H"])
LIGHT_AT, LIGHT = _H["IGN_LIGHT_AT"], (_H["IGN_LIGHT_SIZE"],) * 2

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

FONT = ImageFont.load_default()


def centred_text(draw, box, text, fill):
    left, top, right, bottom = draw.textbbox((0, 0), text, font=FONT)
    x = box[0] + (box[2] - box[0] - (right - left)) // 2 - left
    y = box[1] + (box[3] - box[1] - (bottom - top)) // 2 - top
    draw.text((x, y), text, font=FONT, fill=fill)


def plate():
    im = Image.new("RGB", PLATE, FACE)
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, PLATE[0] - 1, PLATE[1] - 1], outline=EDGE, width=2)
    # Each label over its piece.
    centred_text(d, (SWITCH_AT[0], 6, SWITCH_AT[0] + SWITCH[0], 20), "PUMP", INK)
    centred_text(d, (LIGHT_AT[0], 6, LIGHT_AT[0] + LIGHT[0], 20), "IGN 1", INK)
    # Screw heads in the corners.
    for x, y in ((6, PLATE[1] - 8), (PLATE[0] - 7, PLATE[1] - 8)):
        d.ellipse([x - 3, y - 3, x + 3, y + 3], fill=EDGE)
        d.line([x - 2, y, x + 2, y], fill=FACE)
    return im


def switch(on):
    im = Image.new("RGB", SWITCH, SLOT)
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, SWITCH[0] - 1, SWITCH[1] - 1], outline=EDGE, width=2)
    # The lever: a bar from the middle to the top (on) or the bottom (off),
    # its knob at the end.
    mid = SWITCH[1] // 2
    end = 10 if on else SWITCH[1] - 11
    top, bottom = sorted((mid, end))
    d.rectangle([14, top, 19, bottom], fill=LEVER_SHADE)
    d.ellipse([9, end - 6, 24, end + 6], fill=LEVER, outline=LEVER_SHADE)
    label_box = (2, mid + 4, SWITCH[0] - 2, mid + 18) if on else (2, mid - 18, SWITCH[0] - 2, mid - 4)
    centred_text(d, label_box, "ON" if on else "OFF", LEVER)
    return im


def light(lit):
    im = Image.new("RGB", LIGHT, (0, 0, 0))  # black corners: see-through
    d = ImageDraw.Draw(im)
    d.ellipse([0, 0, LIGHT[0] - 1, LIGHT[1] - 1], fill=BEZEL)
    d.ellipse([5, 5, LIGHT[0] - 6, LIGHT[1] - 6], fill=LIT_LENS if lit else DARK_LENS)
    if lit:
        d.ellipse([11, 10, 20, 18], fill=LIT_GLOW)
    return im


# File name and what makes its bytes (pump_panel.rc gives the resource ids).
DATA = [
    ("plate.bmp", lambda: bmp(plate())),
    ("switch_off.bmp", lambda: bmp(switch(False))),
    ("switch_on.bmp", lambda: bmp(switch(True))),
    ("light_dark.bmp", lambda: bmp(light(False))),
    ("light_lit.bmp", lambda: bmp(light(True))),
]
PREVIEW_SCALE = 4
