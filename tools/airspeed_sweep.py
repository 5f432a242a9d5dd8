#!/usr/bin/python3
"""The airspeed gauge as the panel host draws it, both needles sweeping 0 to
650 knots and back and the OFF flag dropping as the power goes, written as an
animated GIF. Every frame is a PNG from one ./panelhost run; Pillow only lays
them over the panel colour and puts them together.

usage: airspeed_sweep.py PANELHOST MODULE.gau OUT.gif"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

STEP = 25     # knots a frame
LAG = 75      # the red needle trails the white by this much
BACKGROUND = (58, 62, 70)  # examples/panel.cfg's background_color
FRAME_MS = 60
HOLD_MS = 900


def readings():
    """(white knots, red knots, power, milliseconds) for each frame."""
    frames = []
    up = list(range(0, 651, STEP))
    for w in up:
        frames.append((w, max(0, w - LAG), 1, FRAME_MS))
    for r in range(650 - LAG + STEP, 651, STEP):
        frames.append((650, r, 1, FRAME_MS))
    frames[-1] = frames[-1][:3] + (HOLD_MS,)
    for w in reversed(up):
        frames.append((w, min(650, w + LAG), 1, FRAME_MS))
    for r in range(LAG - STEP, -1, -STEP):
        frames.append((0, r, 1, FRAME_MS))
    frames.append((0, 0, 1, HOLD_MS))
    frames.append((0, 0, 0, HOLD_MS * 2))  # power gone: the flag drops
    return frames


def main(panelhost, module, out):
    frames = readings()
    with tempfile.TemporaryDirectory() as tmp:
        args = [panelhost, module]
        for i, (white, red, power, _) in enumerate(frames):
            args += ["--set", "1=%d" % power, "--set", "61=%d" % white, "--set", "63=%d" % (red * 128),
                     "--update", "1", "--png", os.path.join(tmp, "%03d.png" % i)]
        r = subprocess.run(args, capture_output=True, text=True)
        if r.returncode:
            sys.exit("panelhost failed (%d): %s" % (r.returncode, r.stderr.strip()))
        pictures = []
        for i in range(len(frames)):
            with Image.open(os.path.join(tmp, "%03d.png" % i)) as im:
                flat = Image.new("RGBA", im.size, BACKGROUND + (255,))
                flat.alpha_composite(im.convert("RGBA"))
                pictures.append(flat.convert("RGB"))

    # One palette for every frame, so colours do not flicker: taken from the
    # frames with each needle up and the flag down.
    w, h = pictures[0].size
    samples = [pictures[0], pictures[len(pictures) // 4], pictures[len(pictures) // 2], pictures[-1]]
    montage = Image.new("RGB", (w * len(samples), h))
    for i, im in enumerate(samples):
        montage.paste(im, (i * w, 0))
    palette = montage.quantize(colors=255, method=Image.Quantize.MEDIANCUT)
    gif = [im.quantize(palette=palette, dither=Image.Dither.NONE) for im in pictures]
    gif[0].save(out, save_all=True, append_images=gif[1:], duration=[f[3] for f in frames], loop=0,
                optimize=False)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
