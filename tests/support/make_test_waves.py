#!/usr/bin/python3
"""Writes the WAVE files that the sound tests carry as type-10 resources.

usage: make_test_waves.py DIR [--rc FILE] [--header FILE]

DIR gets the files; --rc writes the resource script naming them, --header a
C++ header holding the click's bytes, so that tests building WAVE images in
memory start from the same click."""
import argparse
from pathlib import Path

import waves


def files():
    the_click = waves.click()
    assert len(the_click) == 496
    return {
        "click.wav": the_click,
        "tone.wav": waves.tone(),
        # The file says 438 sample bytes; the resource holds fewer.
        "truncated.wav": the_click[:300],
        "notwave.wav": the_click[:8] + b"AVI " + the_click[12:],
    }


def resource_script(out):
    return "\n".join([
        'CLICK 10 "{}"'.format(out / "click.wav"),
        'TONE 10 "{}"'.format(out / "tone.wav"),
        'TRUNCATED 10 "{}"'.format(out / "truncated.wav"),
        'NOTWAVE 10 "{}"'.format(out / "notwave.wav"),
        # Same bytes under another type: not a sound.
        'OTHERTYPE 300 "{}"'.format(out / "click.wav"),
    ]) + "\n"


def header():
    data = waves.click()
    rows = [", ".join(f"0x{b:02X}" for b in data[i:i + 16]) for i in range(0, len(data), 16)]
    return ("// Made by tests/support/make_test_waves.py: the click of click.wav.\n"
            "#pragma once\n\n#include <stdint.h>\n\n"
            f"inline constexpr uint8_t test_click_wave[{len(data)}] = {{\n"
            + "".join(f"    {row},\n" for row in rows) + "};\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir", type=Path)
    parser.add_argument("--rc", type=Path)
    parser.add_argument("--header", type=Path)
    args = parser.parse_args()
    out = args.dir.resolve()
    out.mkdir(parents=True, exist_ok=True)
    for name, data in files().items():
        (out / name).write_bytes(data)
    if args.rc:
        args.rc.write_text(resource_script(out))
    if args.header:
        args.header.write_text(header())


if __name__ == "__main__":
    main()
