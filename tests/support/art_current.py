#!/usr/bin/python3
"""art_current.py FOLDER: a gauge's committed artwork (FOLDER/art/) is what
its art.py makes now.

Regenerates into a temporary directory with tools/art/generate.py and
compares every file byte for byte, both ways, so a stale, missing or stray
file fails. The build's record of modules adds this test for every module
folder that holds an art.py (cmake/GaugeModule.cmake).
"""
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def main():
    folder = sys.argv[1]
    art_dir = os.path.join(folder, "art")
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "art", "generate.py"), folder, fresh],
                       check=True)
        made = sorted(os.listdir(fresh))
        committed = sorted(f for f in os.listdir(art_dir)
                           if os.path.isfile(os.path.join(art_dir, f))) if os.path.isdir(art_dir) else []
        problems = []
        if made != committed:
            problems.append("art.py writes %s, %s holds %s" % (made, art_dir, committed))
        for name in sorted(set(made) & set(committed)):
            if not filecmp.cmp(os.path.join(fresh, name), os.path.join(art_dir, name), shallow=False):
                problems.append("%s differs from a fresh generation" % name)
        for p in problems:
            print("FAIL:", p)
        if problems:
            print("regenerate with: tools/art/generate.py %s" % folder)
            sys.exit(1)
        print("%d files match" % len(made))


if __name__ == "__main__":
    main()
