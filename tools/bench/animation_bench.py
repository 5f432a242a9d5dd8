#!/usr/bin/python3
"""An animated preview as ./build.sh makes it, Wine already running: the
scenario with its animate lines against the same scenario without them (nor
its rate, which goes with them), in turn; the median of the runs' ratios,
with their spread.

usage: animation_bench.py PATH/TO/panelhost SCENARIO [RUNS]
(PANELHOST_BUILD, as for the wrapper, names the build whose Wine prefix is
kept running: build/ beside the wrapper by default.)"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

# The steps whose value is a path, relative to the scenario's folder.
PATH_STEPS = ("panel", "gauges", "module", "png", "expect-png")


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def without_animation(scenario, folder):
    """The scenario's steps but animate, animate-end and rate, its paths made
    absolute, in a file of `folder`."""
    here = os.path.dirname(os.path.abspath(scenario))
    lines = []
    with open(scenario) as f:
        for line in f:
            step, _, value = line.strip().partition(" ")
            if step in ("animate", "animate-end", "rate"):
                continue
            if step in PATH_STEPS:
                line = "%s %s\n" % (step, os.path.join(here, value.strip()))
            lines.append(line)
    path = os.path.join(folder, "without_animation.scenario")
    with open(path, "w") as f:
        f.writelines(lines)
    return path


def main():
    wrapper, scenario = sys.argv[1:3]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    build = os.environ.get("PANELHOST_BUILD", os.path.join(os.path.dirname(os.path.abspath(wrapper)), "build"))
    # The prefix's wineserver kept up between the runs, as while a designer
    # works: each run then pays its own start-up, not the server's.
    server_env = dict(os.environ, WINEPREFIX=os.environ.get("WINEPREFIX", os.path.join(build, "wineprefix")))
    subprocess.run(["wineserver", "-p"], env=server_env)  # or already up
    with tempfile.TemporaryDirectory() as tmp:
        plain = without_animation(scenario, tmp)
        animated_run = [wrapper, "--scenario", scenario]
        plain_run = [wrapper, "--scenario", plain]
        timed(plain_run)  # the wineserver up
        pairs = []
        for _ in range(runs):
            pairs.append((timed(animated_run), timed(plain_run)))
    subprocess.run(["wineserver", "-k"], env=server_env)
    ratios = sorted(a / p for a, p in pairs)
    quartiles = statistics.quantiles(ratios, n=4)
    print("animated preview, Wine running, %d runs each, in turn:" % runs)
    print("| run | time | against the same without its animation | ratio [interquartile] | goal |")
    print("|---|---|---|---|---|")
    print("| %s | %.3f s | %.3f s | %.2fx [%.2f-%.2f] | at most 3x |" % (
        os.path.basename(scenario), statistics.median(a for a, _ in pairs), statistics.median(p for _, p in pairs),
        statistics.median(ratios), quartiles[0], quartiles[2]))


if __name__ == "__main__":
    main()
