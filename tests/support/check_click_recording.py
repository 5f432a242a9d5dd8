#!/usr/bin/python3
"""Checks that a recording made through ALSA's file plugin holds the ignitor's
click a given number of times, and prints what it measured.

Each click is a burst out of silence about as long as the sound (19.9 ms),
whose last part is the transient: a ring that crosses zero many times, where
the lead-in before it does not. The level is reported; the shape and timing
are held to (the host's own capture is held to the level as well:
tests/host/audio/click_both_ways_test.py)."""
import sys

from waves import frames

QUIET = 0.004
SOUND_MS = 438 / 22050 * 1000


def bursts(rate, signal):
    """(start, end) of each stretch above QUIET, joined across gaps under 3 ms."""
    found, start, last, gap = [], None, None, rate * 3 // 1000
    for i, v in enumerate(signal):
        if abs(v) > QUIET:
            if start is not None and i - last > gap:
                found.append((start, last))
                start = None
            if start is None:
                start = i
            last = i
    if start is not None:
        found.append((start, last))
    return found


def main():
    path, wanted = sys.argv[1], int(sys.argv[2])
    rate, all_frames = frames(path)
    signal = [frame[0] for frame in all_frames]
    ms = lambda samples: 1000 * samples / rate
    clicks = bursts(rate, signal)
    onsets = []
    for s, e in clicks:
        part = signal[s:e + 1]
        peak = max(abs(v) for v in part)
        # Sign changes between samples of a quarter of the peak or more, in
        # the burst's last 8 ms (the transient) and before them (the lead-in).
        strong = [(i, v) for i, v in enumerate(part) if abs(v) >= peak / 4]
        crossings = [i for (_, a), (i, b) in zip(strong, strong[1:]) if (a < 0) != (b < 0)]
        tail_from = len(part) - rate * 8 // 1000
        ring = sum(i >= tail_from for i in crossings) / 0.008
        before = sum(i < tail_from for i in crossings) / max(ms(tail_from) / 1000, 1e-9)
        print(f"burst at {ms(s):7.1f} ms: {ms(len(part)):5.1f} ms long, peak {peak:.3f}, "
              f"{ring:5.0f} zero crossings/s in its last 8 ms, {before:5.0f}/s before them")
        if not 5 <= ms(len(part)) <= 1.3 * SOUND_MS:
            sys.exit("a burst that is not the click's length")
        # The click rings at about 3 kHz and decays; clipping in the mixer
        # brings out more of its tail.
        if not 2000 <= ring <= 12000:
            sys.exit("no transient ringing at the end of the burst")
        if before > ring / 2:
            sys.exit("the burst rings from its start: not the click's quiet lead-in")
        onsets.append(s)
    if len(clicks) != wanted:
        sys.exit(f"heard {len(clicks)} clicks, expected {wanted}")
    if any(ms(b - a) < 200 for a, b in zip(onsets, onsets[1:])):
        sys.exit("clicks closer together than they were played")
    print(f"{len(clicks)} clicks heard in {ms(len(signal)) / 1000:.2f} s at {rate} Hz")


if __name__ == "__main__":
    main()
