#!/usr/bin/python3
"""./panelhost MODULE.gau --update N as a script runs it, Wine already
running: the whole run against the same run with no rounds (Wine's start-up,
loading, install and kill), in turn, and the difference per round.

usage: command_line_bench.py PATH/TO/panelhost MODULE.gau [ROUNDS] [RUNS]"""
import statistics
import subprocess
import sys
import time


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    wrapper, module = sys.argv[1:3]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 7
    timed([wrapper, module, "--update", "0"])  # the wineserver up
    empty, full = [], []
    for _ in range(runs):
        empty.append(timed([wrapper, module, "--update", "0"]))
        full.append(timed([wrapper, module, "--update", str(rounds)]))
    e, f = statistics.median(empty), statistics.median(full)
    print("command line, Wine running, median of %d runs each, in turn:" % runs)
    print("| run | time | per round |")
    print("|---|---|---|")
    print("| %s --update 0 (start-up, load, install, kill) | %.2f s | |" % (module, e))
    print("| %s --update %d | %.2f s | %.1f us beyond the start-up |" % (module, rounds, f, (f - e) / rounds * 1e6))


if __name__ == "__main__":
    main()
