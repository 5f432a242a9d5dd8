#!/usr/bin/python3
"""art_current.py MODULE ART_DIR: the committed artwork is what the generator makes now.

Regenerates into a temporary directory and compares every file byte for
byte, both ways, so a stale, missing or stray file fails.
"""
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def main():
    module, art_dir = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "art", "generate.py"),
                        module, fresh], check=True)
        made = sorted(os.listdir(fresh))
        committed = sorted(f for f in os.listdir(art_dir)
                           if os.path.isfile(os.path.join(art_dir, f)))
        problems = []
        if made != committed:
            problems.append("generator writes %s, %s holds %s" % (made, art_dir, committed))
        for name in sorted(set(made) & set(committed)):
            if not filecmp.cmp(os.path.join(fresh, name), os.path.join(art_dir, name), shallow=False):
                problems.append("%s differs from a fresh generation" % name)
        for p in problems:
            print("FAIL:", p)
        if problems:
            print("regenerate with: tools/art/generate.py %s %s" % (module, art_dir))
            sys.exit(1)
        print("%d files match" % len(made))


if __name__ == "__main__":
    main()
