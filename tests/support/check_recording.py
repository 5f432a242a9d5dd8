#!/usr/bin/python3
"""Checks that a WAVE recording made by ALSA's file plugin holds sound: a
stretch of the 440 Hz tone and a later short loud click over silence.
Reads the RIFF chunks itself, since the plugin may leave the sizes unset."""
import struct
import sys


def frames(path):
    """The sample rate, and each frame as signed values in -1..1 per channel."""
    raw = open(path, "rb").read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAVE file ({len(raw)} bytes)")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
        body = raw[pos + 8:pos + 8 + size] if size else raw[pos + 8:]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            data = body if size and size <= len(raw) - pos - 8 else raw[pos + 8:]
            break
        pos += 8 + size + (size & 1)
    if not fmt or data is None:
        sys.exit(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, align, bits = fmt
    if tag not in (1, 0xFFFE) or bits not in (16, 32) or bits == 32 and tag != 1:
        sys.exit(f"{path}: unexpected format {fmt}")
    code, scale = ("<h", 32768.0) if bits == 16 else ("<i", 2147483648.0)
    return rate, [tuple(struct.unpack_from(code, data, i * align + c * bits // 8)[0] / scale
                        for c in range(channels))
                  for i in range(len(data) // align)]


def samples(path):
    """The sample rate, and each frame's loudest channel as a level 0..1."""
    rate, all_frames = frames(path)
    return rate, [max(abs(v) for v in frame) for frame in all_frames]


def main():
    rate, mono = samples(sys.argv[1])
    seconds = len(mono) / rate
    peak = max(mono, default=0.0)
    window = rate // 20
    loud = [max(mono[i:i + window]) > 0.2 for i in range(0, len(mono), window)]
    loud_time = sum(loud) * window / rate
    runs = sum(1 for i, on in enumerate(loud) if on and (i == 0 or not loud[i - 1]))
    print(f"recording: {seconds:.2f} s at {rate} Hz, peak {peak:.3f}, "
          f"loud for {loud_time:.2f} s in {runs} stretches")
    if peak < 0.3:
        sys.exit("nothing loud was heard")
    # The tone lasts 0.5 s; the clicks only a few milliseconds each.
    if not 0.3 <= loud_time <= 1.2:
        sys.exit("the tone was not heard for about its length")
    # The tone, then the two clicks, each after a pause.
    if runs < 3:
        sys.exit("the clicks were not heard apart from the tone")


if __name__ == "__main__":
    main()
