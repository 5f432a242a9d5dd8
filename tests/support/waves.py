"""WAVE files for the tests: the builders of the files the sound tests carry
as resources (make_test_waves.py writes them), and the reader of recordings
that the real-sound checks use."""
import math
import struct
import sys


# --- building -----------------------------------------------------------------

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
    """The 496-byte click: "fmt " (18: PCM, mono, 22050 Hz, 8-bit, extra size
    36), "fact" (4: 438), "data" (438 samples)."""
    return riff([chunk(b"fmt ", pcm_format(1, 22050, 8, extra=36)),
                 chunk(b"fact", struct.pack("<I", 438)),
                 chunk(b"data", click_samples())])


def tone(seconds=0.5, rate=22050, hz=440.0):
    """A loud mono 16-bit sine, long enough to be found in a recording."""
    n = int(seconds * rate)
    samples = b"".join(struct.pack("<h", int(24000 * math.sin(2 * math.pi * hz * i / rate)))
                       for i in range(n))
    return riff([chunk(b"fmt ", pcm_format(1, rate, 16)), chunk(b"data", samples)])


# --- reading ------------------------------------------------------------------

def frames(path):
    """The sample rate, and each frame as signed values in -1..1 per channel,
    of a 16- or 32-bit PCM recording; exits with the reason when the file is
    none. ALSA's file plugin may leave the sizes unset: a data chunk of size 0
    runs to the end of the file."""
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
