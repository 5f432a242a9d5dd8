#!/usr/bin/python3
"""A suite of scenario files run the way --test ran them before (one
process, one file after another: scenario_suite.exe) and as it runs them
now, each file in a process of its own, at --jobs 1 and at --jobs of the
machine's cores.

The suite is FILES copies of the gauges' preview scenarios that check
pictures (of those tools/preview.py runs), each in a folder of its own with
its own copies of the pictures it expects, writing its own pictures and
animation into its out/.
Each way runs the whole suite and its first tenth, in turn, ROUNDS times,
the prefix kept up (as command_line_bench.py keeps it); from the medians,
a file's cost is the difference over the files between, and the fixed
start-up what the tenth took beyond its files.

usage: scenario_suite_bench.py BUILD PATH/TO/panelhost [FILES] [ROUNDS]"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import preview  # noqa: E402

LOADS = ("module", "panel", "gauges")  # paths read where the original lies
WRITES = ("png", "animate")           # outputs, into the copy's out/
EXPECTS = ("expect-png",)             # pictures, copied beside the copy


def copy_scenario(source, folder):
    """`source` copied into `folder`, the files it reads named where they
    lie, those it writes and expects in `folder`."""
    here = os.path.dirname(os.path.abspath(source))
    lines = []
    with open(source) as f:
        for line in f:
            name, _, value = line.strip().partition(" ")
            value = value.split(" #")[0].strip()
            if name in LOADS:
                line = "%s %s\n" % (name, os.path.normpath(os.path.join(here, value)))
            elif name in WRITES:
                os.makedirs(os.path.join(folder, "out"), exist_ok=True)
                line = "%s out/%s\n" % (name, os.path.basename(value))
            elif name in EXPECTS:
                shutil.copy(os.path.join(here, value), os.path.join(folder, os.path.basename(value)))
                line = "%s %s\n" % (name, os.path.basename(value))
            lines.append(line)
    target = os.path.join(folder, os.path.basename(source))
    with open(target, "w") as f:
        f.writelines(lines)
    return target


def timed(args, cwd):
    start = time.perf_counter()
    r = subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode:
        sys.exit("scenario suite: %s failed (%d): %s" % (args[0], r.returncode, r.stderr[-500:]))
    return time.perf_counter() - start


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, wrapper = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    cores = os.cpu_count()
    os.chdir(ROOT)
    # Those with a picture to check: each copy checks its own.
    sources = [s for s in preview.scenarios(build) if "\nexpect-png " in open(s).read()]
    work = tempfile.mkdtemp()
    try:
        files = []
        for i in range(count):
            folder = os.path.join(work, "%03d" % i)
            os.mkdir(folder)
            files.append(os.path.relpath(copy_scenario(sources[i % len(sources)], folder), work))
        few = files[:max(count // 10, 1)]
        wine_run = os.path.join(build, "wine-run")
        once = [wine_run, os.path.join(build, "tools", "bench", "scenario_suite.exe")]
        ways = [("one process, one file after another", lambda f: once + f),
                ("a process a file, --jobs 1", lambda f: [wrapper, "--test", *f, "--jobs", "1"]),
                ("a process a file, --jobs %d (the cores)" % cores,
                 lambda f: [wrapper, "--test", *f, "--jobs", str(cores)])]
        subprocess.run([wine_run, "--keep", os.path.join(build, "tests", "support", "keep_prefix.exe")], check=True)
        timed(ways[0][1](few), work)
        times = {(w, n): [] for w in range(len(ways)) for n in (len(few), count)}
        for r in range(rounds):
            for w, (_, args) in enumerate(ways):
                for chosen in (files, few) if r % 2 else (few, files):
                    times[(w, len(chosen))].append(timed(args(chosen), work))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("scenario suite: %d copies of the %d preview scenarios, %d rounds in turn, the prefix kept up; medians:"
          % (count, len(sources), rounds))
    print("| way | %d files | a file | fixed start-up | against one process |" % count)
    print("|---|---|---|---|---|")
    whole = []
    for w, (name, _) in enumerate(ways):
        t_all, t_few = (statistics.median(times[(w, n)]) for n in (count, len(few)))
        per_file = (t_all - t_few) / (count - len(few))
        whole.append(t_all)
        ratio = "" if w == 0 else ("%.2fx its time" % (t_all / whole[0]) if w == 1 else
                                   "%.2fx as fast" % (whole[0] / t_all))
        print("| %s | %.2f s | %.1f ms | %.2f s | %s |" % (name, t_all, per_file * 1e3, t_few - per_file * len(few),
                                                           ratio))
    print("goals: --jobs 1 at most 1.5x the one process's time (%.2fx); at the cores at least %.1fx as fast "
          "(%.2fx)" % (whole[1] / whole[0], cores / 2, whole[0] / whole[2]))


if __name__ == "__main__":
    main()
