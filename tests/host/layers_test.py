#!/usr/bin/python3
"""The host's layers as its build declares them (host_layers.txt: each layer
and the layers it uses, every one it includes directly): every file of
host/LAYER/ includes only headers of its own layer, of a layer it declares,
or of the gauges' frame; every layer it declares is one it includes; no two
host files include each other, however long the way round; and every layer's
folder has a README whose `Uses:` line names the layers the build declares,
as host/README.md's table of layers does. The checker is first shown small
trees that break each rule, then the real one.

usage: layers_test.py HOST_DIR FRAME_DIR HOST_LAYERS_TXT"""
import os
import re
import sys
import tempfile
import unittest

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".c")


LAYER_NAME = re.compile(r"`([a-z_]+)/`")


def read_layers(table):
    layers = {}
    with open(table) as f:
        lines = f.read().splitlines()
    for line in lines:
        if line.strip():
            name, _, uses = line.strip().partition(":")
            layers[name] = [u for u in uses.split(";") if u]
    return layers


def said_uses(text):
    """The layers a README's `Uses:` line names (None: it has no such line),
    and the host README's table of layers, layer by layer: its last column."""
    line = next((l for l in text.splitlines() if l.startswith("Uses:")), None)
    return None if line is None else set(LAYER_NAME.findall(line))


def table_uses(text):
    rows = {}
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if line.startswith("|") and len(cells) >= 3:
            first = LAYER_NAME.fullmatch(cells[0])
            if first:
                rows[first.group(1)] = set(LAYER_NAME.findall(cells[-1]))
    return rows


def named(uses):
    return ", ".join(sorted(uses)) or "no other layer"


def host_files(host):
    for root, _dirs, files in os.walk(host):
        for f in sorted(files):
            if f.endswith(SOURCES):
                yield os.path.relpath(os.path.join(root, f), host)


def check(host, frame, layers):
    """Every fault found, one line each."""
    faults = []
    for entry in sorted(os.listdir(host)):
        if not os.path.isdir(os.path.join(host, entry)):
            continue
        readme = os.path.join(host, entry, "README.md")
        if entry not in layers:
            faults.append("host/%s/ is a folder the build declares no layer for" % entry)
        elif not os.path.isfile(readme):
            faults.append("host/%s/ has no README.md" % entry)
        else:
            with open(readme, encoding="utf-8") as f:
                said = said_uses(f.read())
            if said is None:
                faults.append("host/%s/README.md has no line `Uses:` naming the layers it uses" % entry)
            elif said != set(layers[entry]):
                faults.append("host/%s/README.md says it uses %s; the build declares %s" % (
                    entry, named(said), named(layers[entry])))
    for layer in layers:
        if not os.path.isdir(os.path.join(host, layer)):
            faults.append("layer %s has no folder host/%s/" % (layer, layer))
    if os.path.isfile(os.path.join(host, "README.md")):
        with open(os.path.join(host, "README.md"), encoding="utf-8") as f:
            table = table_uses(f.read())
        for layer in layers:
            if layer not in table:
                faults.append("host/README.md's table of layers has no row for %s/" % layer)
            elif table[layer] != set(layers[layer]):
                faults.append("host/README.md's table says %s uses %s; the build declares %s" % (
                    layer, named(table[layer]), named(layers[layer])))
    included = {layer: set() for layer in layers}

    graph = {}
    for path in host_files(host):
        layer = path.split(os.sep)[0]
        if layer not in layers:
            if os.sep not in path:
                faults.append("host/%s lies in no layer's folder" % path)
            continue
        with open(os.path.join(host, path), encoding="utf-8") as f:
            text = f.read()
        graph[path] = []
        for match in INCLUDE.finditer(text):
            name = match.group(1)
            where = "host/%s:%d" % (path, text.count("\n", 0, match.start()) + 1)
            parts = name.split("/")
            if ".." in parts:
                faults.append("%s: includes %s, past its layer's folder" % (where, name))
                continue
            if len(parts) == 1:
                if os.path.isfile(os.path.join(frame, name)):
                    continue
                faults.append("%s: includes %s without its layer (write LAYER/%s)" % (where, name, name))
                continue
            target = parts[0]
            if target not in layers:
                faults.append("%s: includes %s, in no layer" % (where, name))
            elif target != layer and target not in layers[layer]:
                faults.append("%s: includes %s, but %s does not declare %s among its uses (it declares %s)" % (
                    where, name, layer, target, named(layers[layer])))
            elif not os.path.isfile(os.path.join(host, name)):
                faults.append("%s: includes %s, which is not there" % (where, name))
            else:
                included[layer].add(target)
                graph[path].append(os.path.normpath(name))
    for layer, uses in layers.items():
        for use in uses:
            if use not in included[layer]:
                faults.append("layer %s declares it uses %s, but includes nothing of it" % (layer, use))

    # Circles: a depth-first walk that meets a file still on its way.
    state, way = {}, []

    def visit(f):
        state[f] = "open"
        way.append(f)
        for g in graph.get(f, []):
            if state.get(g) == "open":
                circle = way[way.index(g):] + [g]
                faults.append("circle of includes: " + " -> ".join("host/" + c for c in circle))
            elif g not in state:
                visit(g)
        way.pop()
        state[f] = "done"

    for f in sorted(graph):
        if f not in state:
            visit(f)
    return faults


class Checker(unittest.TestCase):
    """Small trees, each breaking one rule (or none), and what the checker says."""
    LAYERS = {"low": [], "mid": ["low"], "top": ["mid", "low"]}
    TABLE = "| layer | holds | uses |\n|---|---|---|\n| `low/` | a | nothing |\n| `mid/` | b | `low/` |\n"
    GOOD = {
        "README.md": TABLE + "| `top/` | c | `mid/`, `low/` |\n",
        "low/README.md": "# low\n\nUses: no other layer.\n",
        "mid/README.md": "# mid\n\nUses: `low/`.\n",
        "top/README.md": "# top\n\nUses: `mid/`, `low/`.\n",
        "low/a.h": "#pragma once\n",
        "mid/b.h": '#include "low/a.h"\n#include "records.h"\n',
        "top/c.cpp": '#include "mid/b.h"\n#include "low/a.h"\n#include <vector>\n',
    }
    ONLY_MID = {**LAYERS, "top": ["mid"]}
    CASES = [
        ("a sound tree", {}, []),
        ("an include of a layer above", {"low/d.cpp": '#include "low/a.h"\n\n#include "top/x.h"\n'},
         ["host/low/d.cpp:3: includes top/x.h, but low does not declare top among its uses "
          "(it declares no other layer)"]),
        ("an include of a layer below that is not declared",
         {"top/README.md": "Uses: `mid/`.\n", "README.md": TABLE + "| `top/` | c | `mid/` |\n"},
         ["host/top/c.cpp:2: includes low/a.h, but top does not declare low among its uses (it declares mid)"],
         ONLY_MID),
        ("a declared layer nothing includes", {"top/c.cpp": '#include "mid/b.h"\n'},
         ["layer top declares it uses low, but includes nothing of it"]),
        ("a README naming other layers than the build", {"mid/README.md": "Uses: no other layer.\n"},
         ["host/mid/README.md says it uses no other layer; the build declares low"]),
        ("a README without its uses", {"low/README.md": "# low\n\nIt uses nothing.\n"},
         ["host/low/README.md has no line `Uses:` naming the layers it uses"]),
        ("the host's table naming other layers than the build",
         {"README.md": TABLE + "| `top/` | c | `mid/` and below |\n"},
         ["host/README.md's table says top uses mid; the build declares low, mid"]),
        ("the host's table without a layer", {"README.md": TABLE},
         ["host/README.md's table of layers has no row for top/"]),
        ("a way out of the folder", {"mid/d.cpp": '#include "../top/x.h"\n'},
         ["host/mid/d.cpp:1: includes ../top/x.h, past its layer's folder"]),
        ("a bare name of the host's", {"top/d.cpp": '#include "b.h"\n'},
         ["host/top/d.cpp:1: includes b.h without its layer (write LAYER/b.h)"]),
        ("a header that is not there", {"top/d.cpp": '#include "mid/gone.h"\n'},
         ["host/top/d.cpp:1: includes mid/gone.h, which is not there"]),
        ("two headers of one layer that include each other",
         {"mid/e.h": '#include "mid/f.h"\n', "mid/f.h": '#include "mid/e.h"\n'},
         ["circle of includes: host/mid/e.h -> host/mid/f.h -> host/mid/e.h"]),
        ("a folder without its README", {"mid/README.md": None}, ["host/mid/ has no README.md"]),
        ("a folder of no layer", {"stray/g.cpp": ""},
         ["host/stray/ is a folder the build declares no layer for"]),
        ("a source beside the layers", {"h.cpp": ""}, ["host/h.cpp lies in no layer's folder"]),
    ]

    def test_each_rule(self):
        for name, change, want, *layers in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                host, frame = os.path.join(top, "host"), os.path.join(top, "frame")
                os.makedirs(frame)
                open(os.path.join(frame, "records.h"), "w").close()
                for path, text in {**self.GOOD, **change}.items():
                    if text is None:
                        continue
                    os.makedirs(os.path.dirname(os.path.join(host, path)), exist_ok=True)
                    with open(os.path.join(host, path), "w") as f:
                        f.write(text)
                self.assertEqual(check(host, frame, layers[0] if layers else self.LAYERS), want)


class RealTree(unittest.TestCase):
    def test_the_host_keeps_its_layers(self):
        layers = read_layers(ARGS[2])
        self.assertIn("module", layers["services"])
        self.assertNotIn("services", layers["drawing"])
        self.maxDiff = None
        self.assertEqual(check(ARGS[0], ARGS[1], layers), [])


if __name__ == "__main__":
    ARGS = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
