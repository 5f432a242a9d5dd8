"""Enlarged PNG renders of generated bitmaps, for looking at by eye."""
import math
import os

from PIL import Image

import dib


def to_image(packed):
    fields, palette, rows = dib.parse_dib(packed)
    img = Image.new("RGB", (fields["width"], fields["height"]))
    img.putdata([palette[i] for row in rows for i in row])
    return img


def paste_needle(dial, needle, pivot, centre, knots):
    """Needle image turned to the given reading and laid over the dial, black see-through."""
    angle = knots * 0.5 - 90          # image points right; 0 knots is straight up
    w, h = needle.size
    big = Image.new("RGB", (2 * w + 2 * h, 2 * w + 2 * h))
    off = (big.width // 2 - pivot[0], big.height // 2 - pivot[1])
    big.paste(needle, off)
    turned = big.rotate(-angle, resample=Image.NEAREST)
    mask = turned.convert("L").point(lambda v: 255 if v else 0)
    dial.paste(turned, (centre[0] - big.width // 2, centre[1] - big.height // 2), mask)


def write_previews(module, images, outdir):
    scale = 3 if module == "airspeed" else 6
    for name, packed in images.items():
        img = to_image(packed)
        img.resize((img.width * scale, img.height * scale), Image.NEAREST).save(
            os.path.join(outdir, os.path.splitext(name)[0] + ".png"))
    if module == "airspeed":
        # White needle at each reading, red needle at the mirror reading.
        for knots in (0, 100, 400, 650):
            dial = to_image(images["dial.bmp"])
            flag = to_image(images["off_flag.bmp"])
            dial.paste(flag, (20, 66), flag.convert("L").point(lambda v: 255 if v else 0))
            paste_needle(dial, to_image(images["red_needle.bmp"]), (0, 3), (145, 147), 650 - knots)
            paste_needle(dial, to_image(images["white_needle.bmp"]), (37, 10), (145, 147), knots)
            dial.resize((dial.width * 2, dial.height * 2), Image.NEAREST).save(
                os.path.join(outdir, "gauge_%03d.png" % knots))
