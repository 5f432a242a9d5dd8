#!/usr/bin/python3
"""The ignitor's click heard both ways in one run on Wine's DirectSound: the
host's own capture (--sound) against what Wine's mixer played into ALSA's
file sink. Aligned by their correlation, the two agree:

- in shape: correlation at least 0.9 over the burst;
- in level: the bursts' RMS within 3 dB (Wine resamples the 22,050 Hz click
  to 48,000 with its FIR filter, the host to 44,100 linearly, which keep the
  one-sample transient differently);
- in length: the bursts (the stretch above 0.4 % of full scale) within 2 ms
  of each other and of the click's own 19.9 ms.

usage: click_both_ways_test.py PATH/TO/panelhost SCENARIO WORK"""
import math
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import host_process  # noqa: E402
from waves import frames  # noqa: E402

WRAPPER, SCENARIO, WORK = None, None, None
SINK = os.path.join(HERE, "..", "..", "..", "tools", "with-alsa-file-sink.sh")
QUIET = 0.004
CLICK_MS = 438 / 22050 * 1000


def burst(path):
    """The sample rate, the left channel, and the first and last samples
    above QUIET."""
    rate, all_frames = frames(path)
    left = [f[0] for f in all_frames]
    loud = [i for i, v in enumerate(left) if abs(v) > QUIET]
    if not loud:
        raise AssertionError("%s: silent" % path)
    return rate, left, loud[0], loud[-1]


def at(signal, rate, t):
    """`signal` at time t seconds, linearly between its samples."""
    x = t * rate
    k = math.floor(x)
    if k < 0 or k + 1 >= len(signal):
        return 0.0
    return signal[k] + (signal[k + 1] - signal[k]) * (x - k)


class BothWays(unittest.TestCase):
    def test_the_host_hears_what_wine_plays(self):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        host_wav = os.path.join(WORK, "host.wav")
        r = host_process.run([SINK, os.path.join(WORK, "sink"), WRAPPER, "--scenario", SCENARIO, "--sound", host_wav],
                             text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        alsa_wav = os.path.join(WORK, "alsa.wav")
        # The file plugin leaves the sizes unset; sox writes a tidy copy.
        subprocess.run(["sox", "--ignore-length", os.path.join(WORK, "sink", "OUT.wav"), "-t", "wavpcm", alsa_wav],
                       check=True)

        hr, host, h0, h1 = burst(host_wav)
        ar, alsa, a0, a1 = burst(alsa_wav)
        host_ms, alsa_ms = 1000 * (h1 - h0) / hr, 1000 * (a1 - a0) / ar
        # Wine's burst aligned on the host's: the lag of best correlation.
        window = range(a0 - 50, a1 + 50)
        mine = lambda lag: [at(host, hr, (j - a0 + lag) / ar + h0 / hr) for j in window]
        theirs = [alsa[j] for j in window]
        lag = max(range(-200, 201), key=lambda lag: sum(x * y for x, y in zip(theirs, mine(lag))))
        ours = mine(lag)
        mx, my = sum(theirs) / len(theirs), sum(ours) / len(ours)
        corr = sum((x - mx) * (y - my) for x, y in zip(theirs, ours)) / math.sqrt(
            sum((x - mx) ** 2 for x in theirs) * sum((y - my) ** 2 for y in ours))
        rms = lambda s: math.sqrt(sum(v * v for v in s) / len(s))
        level_db = 20 * math.log10(rms(theirs) / rms(ours))
        print("host: %.2f ms burst, peak %.3f; Wine: %.2f ms, peak %.3f; aligned %+.2f ms off its onset: "
              "correlation %.3f, level %+.2f dB" % (host_ms, max(map(abs, ours)), alsa_ms,
                                                    max(map(abs, theirs)), 1000 * lag / ar, corr, level_db))
        self.assertGreaterEqual(corr, 0.9)
        self.assertLessEqual(abs(level_db), 3)
        self.assertLessEqual(abs(host_ms - alsa_ms), 2)
        self.assertLessEqual(abs(host_ms - CLICK_MS), 2)
        for name, signal, start in (("the host's", host, h0), ("Wine's", alsa, a0)):
            rate = hr if signal is host else ar
            rest = signal[start + int(rate * 0.03):]
            self.assertLessEqual(max(map(abs, rest), default=0), QUIET, "%s capture holds one click" % name)


if __name__ == "__main__":
    WRAPPER, SCENARIO, WORK = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
