#!/usr/bin/python3
"""Writes a gauge's artwork: generate.py FOLDER [OUTDIR] [--preview DIR]

FOLDER is the gauge's folder; its art.py draws the artwork, and the files go
to FOLDER/art/ (or OUTDIR), where they are committed beside the module's
resource script: the build uses them as they are, and a test checks they match
what art.py makes now (tests/support/art_current.py).

art.py may import this folder's helpers (dib, raster) and holds
  IMAGES         [(file name, resource id, draw)]: draw() returns a packed DIB
                 (dib.packed_dib), written as a .bmp file
  DATA           [(file name, make)]: make() returns the file's bytes
  PREVIEW_SCALE  how much --preview enlarges each bitmap (default 4)
"""
import argparse
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import dib  # noqa: E402


def load_art(folder):
    """The folder's art.py, as a module."""
    path = os.path.join(folder, "art.py")
    if not os.path.isfile(path):
        sys.exit(f"generate.py: {path} not found")
    spec = importlib.util.spec_from_file_location("gauge_art", path)
    art = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(art)
    return art


def files_of(art):
    """Every file the art module makes: (name, bytes)."""
    for name, _res_id, draw in getattr(art, "IMAGES", []):
        yield name, dib.bmp_file(draw())
    for name, make in getattr(art, "DATA", []):
        yield name, make()


def generate(folder, outdir):
    """Writes the folder's artwork into outdir; returns the names written."""
    os.makedirs(outdir, exist_ok=True)
    names = []
    for name, data in files_of(load_art(folder)):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        names.append(name)
    return names


def write_previews(folder, outdir, names, preview_dir, scale):
    """Each bitmap enlarged, as a PNG, for a look by eye."""
    from PIL import Image
    os.makedirs(preview_dir, exist_ok=True)
    for name in names:
        if not name.lower().endswith(".bmp"):
            continue
        with Image.open(os.path.join(outdir, name)) as im:
            big = im.convert("RGB").resize((im.width * scale, im.height * scale), Image.NEAREST)
        big.save(os.path.join(preview_dir, os.path.splitext(name)[0] + ".png"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("outdir", nargs="?")
    parser.add_argument("--preview", metavar="DIR",
                        help="also write enlarged PNG renders for a look by eye")
    args = parser.parse_args()
    outdir = args.outdir or os.path.join(args.folder, "art")
    names = generate(args.folder, outdir)
    if args.preview:
        scale = getattr(load_art(args.folder), "PREVIEW_SCALE", 4)
        write_previews(args.folder, outdir, names, args.preview, scale)


if __name__ == "__main__":
    main()
