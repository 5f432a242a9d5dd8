#!/usr/bin/python3
"""The animations of one panelhost run as GIF files. The host writes, into
FOLDER, each animation's frames as PNG files and a list, animation-N.txt:

    gif OUT.gif
    frame animation-N-00001.png 60.000      (how long it stays, in milliseconds)

and this puts each list's frames together with Pillow. One palette serves
every frame, so that colours do not flicker, taken from the first frame, the
one a quarter of the way, the one half way and the last; see-through pixels
(a gauge drawn on its own) stay see-through.

usage: make_gifs.py FOLDER"""
import glob
import os
import re
import sys

from PIL import Image

SEE_THROUGH = 255  # the palette index of see-through pixels; the colours take 0 to 254


def read_list(path):
    """(the GIF's path, [(frame file, milliseconds)])"""
    gif, frames = None, []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f.read().splitlines():
            word, _, rest = line.partition(" ")
            if word == "gif":
                gif = rest
            elif word == "frame":
                name, _, ms = rest.rpartition(" ")
                frames.append((os.path.join(os.path.dirname(path), name), float(ms)))
    if gif is None or not frames:
        raise ValueError("%s: no GIF or no frames named" % path)
    return linux_path(gif), frames


def linux_path(path):
    """The host's name for the file under Wine, Z:\\..., as a Unix path; a
    Unix path, or one relative to the folder the host ran in, as it is."""
    if re.match(r"^[Zz]:[\\/]", path):
        return "/" + path[3:].replace("\\", "/")
    if re.match(r"^([A-Za-z]:|[\\/]{2})", path):
        raise ValueError("%s: not a path on this machine" % path)
    return path


def write_gif(out, pictures, durations):
    see_through = [p.getchannel("A").point(lambda a: 255 if a < 128 else 0) for p in pictures]
    any_see_through = any(mask.getbbox() for mask in see_through)
    colours = [p.convert("RGB") for p in pictures]
    w, h = colours[0].size
    n = len(colours)
    samples = [colours[0], colours[n // 4], colours[n // 2], colours[-1]]
    montage = Image.new("RGB", (w * len(samples), h))
    for i, im in enumerate(samples):
        montage.paste(im, (i * w, 0))
    palette = montage.quantize(colors=255, method=Image.Quantize.MEDIANCUT)
    frames = [im.quantize(palette=palette, dither=Image.Dither.NONE) for im in colours]
    extra = {}
    if any_see_through:
        for frame, mask in zip(frames, see_through):
            frame.paste(SEE_THROUGH, mask=mask)
        extra = {"transparency": SEE_THROUGH, "disposal": 2}
    # Whole or not at all, as the host writes its own files: into a new file
    # beside OUT, renamed over it once written (the host checked OUT itself).
    partial = "%s.%d.partial" % (out, os.getpid())
    try:
        frames[0].save(partial, format="GIF", save_all=True, append_images=frames[1:],
                       duration=[round(d) for d in durations], loop=0, optimize=False, **extra)
        os.replace(partial, out)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


def main(folder):
    lists = glob.glob(os.path.join(folder, "animation-*.txt"))
    lists.sort(key=lambda p: int(re.search(r"animation-(\d+)\.txt$", p).group(1)))
    for path in lists:
        out, frames = read_list(path)
        pictures = []
        for name, _ in frames:
            with Image.open(name) as im:
                pictures.append(im.convert("RGBA"))
        write_gif(out, pictures, [ms for _, ms in frames])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        main(sys.argv[1])
    except (OSError, ValueError) as e:
        sys.exit("panelhost: error: cannot make the GIF: %s" % e)
