#!/usr/bin/python3
"""Every file or folder a README of the tree (any *.md) names is there.

A README names a file with a backticked path (`host/drawing/`,
`tools/preview.py`, `./build.sh`) or a backticked name with an extension the
tree's sources have (`image_input.h`). A name is looked up beside the README,
at the tree's root, in host/ and each of its layer folders, in frame/ (the
gauges' frame, whose headers the layers include by name alone), in the
folder a table row is about (`| \`tools/\` | ... \`preview.py\` ...`), and
in the gauge that a `tools/new-gauge.sh [--switch] NAME` line of the README
makes, made here by the scaffold itself. What the build and the runs make (build/, dist/, test-results/), URLs,
absolute paths and patterns (`fake_dsound.*`, `@NAME@.h`) name nothing of
the tree.

usage: readme_names_test.py SOURCE_DIR BUILD_DIR"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

EXTENSIONS = (".h", ".cpp", ".c", ".py", ".sh", ".md", ".cmake", ".def", ".rc", ".js", ".html", ".css", ".in",
              ".txt")
TICKED = re.compile(r"`([^`\n]+)`")
# Spaces, patterns, placeholders, options, URLs and Windows paths.
NOT_A_NAME = re.compile(r"[\s*<>@{}\[\]=:(),\\$]")
MADE_BY_THE_BUILD = ("build", "dist", "test-results")
TABLE_ROW = re.compile(r"^\|\s*`([^`]+/)`\s*\|")
SCAFFOLD = re.compile(r"tools/new-gauge\.sh((?:\s+--[a-z]+)*)\s+([a-z][a-z0-9_]*)\b")


def named(token):
    """The path a backticked token names, or None."""
    if NOT_A_NAME.search(token) or token.startswith("/") or token.strip("./") == "":
        return None
    name = token[2:] if token.startswith("./") else token
    if not (name.endswith(EXTENSIONS) or "/" in name):
        return None
    if name.split("/")[0] in MADE_BY_THE_BUILD:
        return None
    return name


def readmes(root, skip):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs
                         if not d.startswith(".") and d not in MADE_BY_THE_BUILD
                         and os.path.realpath(os.path.join(folder, d)) not in skip)
        for f in sorted(files):
            if f.endswith(".md"):
                yield os.path.relpath(os.path.join(folder, f), root)


def check(root, make_gauge, skip=()):
    """Every name a README gives that is not there, one line each.
    `make_gauge(options, name)` makes the scaffold's gauge `name` and returns
    the folder it lies in."""
    skip = {os.path.realpath(s) for s in skip}
    host = os.path.join(root, "host")
    layers = [os.path.join("host", d) for d in sorted(os.listdir(host))
              if os.path.isdir(os.path.join(host, d))] if os.path.isdir(host) else []
    made = {}
    faults = []
    for readme in readmes(root, skip):
        with open(os.path.join(root, readme), encoding="utf-8") as f:
            text = f.read()
        gauges = []
        for options, gauge in sorted(set(SCAFFOLD.findall(text))):
            if gauge not in made:
                made[gauge] = make_gauge(options.split(), gauge)
            gauges += [made[gauge], os.path.join(made[gauge], gauge)]
        here = os.path.dirname(readme)
        common = [os.path.join(root, p) for p in [here, "", "host", "frame"] + layers] + gauges
        for number, line in enumerate(text.splitlines(), 1):
            row = TABLE_ROW.match(line)
            bases = common + ([os.path.join(root, here, row.group(1))] if row else [])
            for token in TICKED.findall(line):
                name = named(token)
                if name and not any(os.path.exists(os.path.join(base, name)) for base in bases):
                    faults.append("%s:%d: names `%s`, which is not in the tree" % (readme, number, token))
    return faults


class Checker(unittest.TestCase):
    """Small trees, each README naming one kind of thing, and what the check says."""
    TREE = ["host/drawing/image_input.h", "host/drawing/README.md", "frame/panel_records.h", "tools/preview.py",
            "build.sh"]
    CASES = [
        ("names that are there", "README.md",
         "`host/drawing/` `image_input.h` `drawing/image_input.h` `panel_records.h` `./build.sh` "
         "`tools/preview.py`\n", []),
        ("a name beside the README", "host/drawing/README.md", "`image_input.h`, `../../build.sh`\n", []),
        ("a header renamed", "host/drawing/README.md", "PNG files read back (`png_input.h`)\n",
         ["host/drawing/README.md:1: names `png_input.h`, which is not in the tree"]),
        ("a folder gone", "README.md", "one\n| `tools/` | `preview.py`, `art/generate.py` |\n",
         ["README.md:2: names `art/generate.py`, which is not in the tree"]),
        ("a path from the wrong folder", "README.md", "`preview.py`\n",
         ["README.md:1: names `preview.py`, which is not in the tree"]),
        ("what the build makes, patterns, options and URLs", "README.md",
         "`dist/x.gau` `build/wine-run` `fake_dsound.*` `@NAME@.h` `--png OUT.png` `http://127.0.0.1:8618/` "
         "`/frame` `KVR_Q11.Asi` `Z:\\work\\x.gau` `gauge.warnings` `..`\n", []),
        ("what the scaffold makes", "README.md",
         "tools/new-gauge.sh fuel_flow\n`fuel_flow/fuel_flow.h` `art.py` `fuel_flow/gone.h`\n"
         "tools/new-gauge.sh --switch pump\n`pump/switch.h` `fuel_flow/switch.h`\n",
         ["README.md:2: names `fuel_flow/gone.h`, which is not in the tree",
          "README.md:4: names `fuel_flow/switch.h`, which is not in the tree"]),
    ]

    def test_each_kind_of_name(self):
        for title, readme, text, want in self.CASES:
            with self.subTest(title), tempfile.TemporaryDirectory() as root, \
                    tempfile.TemporaryDirectory() as made:
                for path in self.TREE + [readme]:
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    open(os.path.join(root, path), "a").close()
                with open(os.path.join(root, readme), "w") as f:
                    f.write(text)

                def make_gauge(options, name):
                    for path in [name + ".h", "art.py"] + ["switch.h" for o in options if o == "--switch"]:
                        os.makedirs(os.path.join(made, name), exist_ok=True)
                        open(os.path.join(made, name, path), "w").close()
                    return made

                self.assertEqual(check(root, make_gauge), want)


class RealTree(unittest.TestCase):
    def test_every_name_a_readme_gives_is_there(self):
        with tempfile.TemporaryDirectory() as made:
            def make_gauge(options, name):
                subprocess.run(["sh", os.path.join(SOURCE, "tools", "new-gauge.sh"), "--into", made, *options, name],
                               check=True, stdout=subprocess.DEVNULL)
                return made

            self.maxDiff = None
            self.assertEqual(check(SOURCE, make_gauge, skip=[BUILD]), [])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    SOURCE, BUILD = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
