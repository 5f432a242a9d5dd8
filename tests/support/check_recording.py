#!/usr/bin/python3
"""Checks that a WAVE recording made by ALSA's file plugin holds sound: a
stretch of the 440 Hz tone and a later short loud click over silence."""
import sys

from waves import frames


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
