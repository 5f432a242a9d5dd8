#!/usr/bin/python3
"""Writes the gauges' artwork: generate.py {airspeed|ignitor} OUTDIR [--preview DIR]

The files written here are committed beside each module's resource script;
the build uses them as they are, and a test checks they match this program.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dib  # noqa: E402


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("module", choices=("airspeed", "ignitor"))
    parser.add_argument("outdir")
    parser.add_argument("--preview", metavar="DIR",
                        help="also write enlarged PNG renders for a look by eye")
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    if args.module == "airspeed":
        import airspeed_art as art
    else:
        import ignitor_art as art
    images = {}
    for name, _res_id, draw in art.IMAGES:
        images[name] = draw()
        write(os.path.join(args.outdir, name), dib.bmp_file(images[name]))
    for name, make in getattr(art, "DATA", []):
        write(os.path.join(args.outdir, name), make())
    if args.preview:
        import preview
        os.makedirs(args.preview, exist_ok=True)
        preview.write_previews(args.module, images, args.preview)


if __name__ == "__main__":
    main()
