#!/usr/bin/python3
"""Writes the WAVE files that the sound tests carry as type-10 resources,
and the resource script naming them, into the given folder."""
import math
import struct
import sys
from pathlib import Path


def chunk(tag, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", size) + body + pad


def riff(chunks, form=b"WAVE"):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def pcm_format(channels, rate, bits, extra=None):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits)
    return fmt if extra is None else fmt + struct.pack("<H", extra)


def click_samples():
    """438 unsigned 8-bit samples: about 11 ms near rest, then one transient
    reaching 0 and 255 that decays over the last 6 ms."""
    out = []
    for i in range(438):
        if i < 243:
            out.append(128 if i % 17 == 0 else 127)
            continue
        t = i - 243
        if t == 0:
            v = 255
        elif t == 1:
            v = 0
        else:
            v = 127.5 + 127.5 * math.exp(-t / 30.0) * math.cos(t * 0.9)
        out.append(max(0, min(255, round(v))))
    return bytes(out)


def click():
    return riff([chunk(b"fmt ", pcm_format(1, 22050, 8, extra=36)),
                 chunk(b"fact", struct.pack("<I", 438)),
                 chunk(b"data", click_samples())])


def tone(seconds=0.5, rate=22050, hz=440.0):
    """A loud mono 16-bit sine, long enough to be found in a recording."""
    n = int(seconds * rate)
    samples = b"".join(struct.pack("<h", int(24000 * math.sin(2 * math.pi * hz * i / rate)))
                       for i in range(n))
    return riff([chunk(b"fmt ", pcm_format(1, rate, 16)), chunk(b"data", samples)])


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    the_click = click()
    assert len(the_click) == 496
    files = {
        "click.wav": the_click,
        "tone.wav": tone(),
        # The file says 438 sample bytes; the resource holds fewer.
        "truncated.wav": the_click[:300],
        "notwave.wav": the_click[:8] + b"AVI " + the_click[12:],
    }
    for name, data in files.items():
        (out / name).write_bytes(data)
    rc = [
        'CLICK 10 "{}"'.format(out / "click.wav"),
        'TONE 10 "{}"'.format(out / "tone.wav"),
        'TRUNCATED 10 "{}"'.format(out / "truncated.wav"),
        'NOTWAVE 10 "{}"'.format(out / "notwave.wav"),
        # Same bytes under another type: not a sound.
        'OTHERTYPE 300 "{}"'.format(out / "click.wav"),
    ]
    (out / "test_waves.rc").write_text("\n".join(rc) + "\n")


if __name__ == "__main__":
    main()
