#!/usr/bin/python3
"""./panelhost MODULE.gau --update N as a script runs it: the whole run
against the same run with no rounds (Wine's start-up, loading, install and
kill), in pairs, and the difference per round.

A run that finds the build's Wine prefix idle (no program of it running, as
a second after the last one ended) starts the prefix's system processes
again, Wine's services, desktop and device drivers: that costs a run most of
a second, two when it comes while they are still shutting down. The pairs run
with the prefix kept up (wine-run --keep), so that each measures the host and
none that start; the start is timed on its own first, each run after the
prefix has gone idle.

Each pair is the two runs back to back, which of them first alternating; its
difference is one figure of the rounds' cost, and the table gives the
median and interquartile range of the pairs' figures.

usage: command_line_bench.py BUILD PATH/TO/panelhost MODULE.gau [ROUNDS] [PAIRS]"""
import os
import statistics
import subprocess
import sys
import time

IDLE = 3  # seconds without a program: the prefix's system processes have ended


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    build, wrapper, module = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 20000
    pairs = int(sys.argv[5]) if len(sys.argv) > 5 else 9
    wine_run = os.path.join(build, "wine-run")
    keeper = os.path.join(build, "tests", "support", "keep_prefix.exe")
    empty_run = [wrapper, module, "--update", "0"]
    full_run = [wrapper, module, "--update", str(rounds)]

    subprocess.run([wine_run, "--end"], check=True)
    idle = []
    for _ in range(5):
        time.sleep(IDLE)
        idle.append(timed(empty_run))

    # Kept up until this script ends.
    subprocess.run([wine_run, "--keep", keeper], check=True)
    timed(empty_run)
    empty, full, per_round = [], [], []
    for i in range(pairs):
        if i % 2:
            f, e = timed(full_run), timed(empty_run)
        else:
            e, f = timed(empty_run), timed(full_run)
        empty.append(e)
        full.append(f)
        per_round.append((f - e) / rounds * 1e6)

    print("command line, %d pairs in turn, the prefix kept up; median (interquartile range):" % pairs)
    print("| run | time | per round |")
    print("|---|---|---|")
    print("| %s --update 0, the prefix idle before each (%d runs) | %.2f s (%.2f-%.2f) | |" %
          ((module, len(idle)) + tuple(quartiles(idle)[i] for i in (1, 0, 2))))
    e = quartiles(empty)
    print("| %s --update 0 (start-up, load, install, kill) | %.3f s (%.3f-%.3f) | |" % (module, e[1], e[0], e[2]))
    f, d = quartiles(full), quartiles(per_round)
    print("| %s --update %d | %.3f s (%.3f-%.3f) | %.1f us (%.1f-%.1f) beyond the start-up, by pairs |" %
          (module, rounds, f[1], f[0], f[2], d[1], d[0], d[2]))


if __name__ == "__main__":
    main()
