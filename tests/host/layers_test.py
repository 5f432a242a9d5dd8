#!/usr/bin/python3
"""The host's layers as its build declares them (host_layers.txt: each layer
and the layers below it that it may use): every file of host/LAYER/ includes
only headers of its own layer, of a layer below it, or of the gauges' frame;
no two host files include each other, however long the way round; and every
layer's folder says in its README what it holds and may use. The checker is
first shown small trees that break each rule, then the real one.

usage: layers_test.py HOST_DIR FRAME_DIR HOST_LAYERS_TXT"""
import os
import re
import sys
import tempfile
import unittest

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".c")


def read_layers(table):
    layers = {}
    with open(table) as f:
        lines = f.read().splitlines()
    for line in lines:
        if line.strip():
            name, _, below = line.strip().partition(":")
            layers[name] = [b for b in below.split(";") if b]
    return layers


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
        if entry not in layers:
            faults.append("host/%s/ is a folder the build declares no layer for" % entry)
        elif not os.path.isfile(os.path.join(host, entry, "README.md")):
            faults.append("host/%s/ has no README.md" % entry)
    for layer in layers:
        if not os.path.isdir(os.path.join(host, layer)):
            faults.append("layer %s has no folder host/%s/" % (layer, layer))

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
            target, allowed = parts[0], [layer] + layers[layer]
            if target not in layers:
                faults.append("%s: includes %s, in no layer" % (where, name))
            elif target not in allowed:
                faults.append("%s: includes %s of layer %s, which %s may not use (it may use %s)" % (
                    where, name, target, layer, ", ".join(layers[layer]) or "no other layer"))
            elif not os.path.isfile(os.path.join(host, name)):
                faults.append("%s: includes %s, which is not there" % (where, name))
            else:
                graph[path].append(os.path.normpath(name))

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
    GOOD = {
        "low/README.md": "",
        "mid/README.md": "",
        "top/README.md": "",
        "low/a.h": "#pragma once\n",
        "mid/b.h": '#include "low/a.h"\n#include "records.h"\n',
        "top/c.cpp": '#include "mid/b.h"\n#include "low/a.h"\n#include <vector>\n',
    }
    CASES = [
        ("a sound tree", {}, []),
        ("an include of a layer above", {"low/d.cpp": '#include "low/a.h"\n\n#include "top/x.h"\n'},
         ["host/low/d.cpp:3: includes top/x.h of layer top, which low may not use (it may use no other layer)"]),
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
        for name, change, want in self.CASES:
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
                self.assertEqual(check(host, frame, self.LAYERS), want)


class RealTree(unittest.TestCase):
    def test_the_host_keeps_its_layers(self):
        layers = read_layers(ARGS[2])
        self.assertIn("module", layers["services"])
        self.assertNotIn("services", layers["drawing"])
        self.assertEqual(check(ARGS[0], ARGS[1], layers), [])


if __name__ == "__main__":
    ARGS = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
