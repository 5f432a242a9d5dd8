"""What a gauge's C++ header declares for its art.py to follow: the
needle's host variable (NEEDLE_VAR) and scale (NEEDLE_SCALE, a NeedleSweep of
frame/scale.h written with its fields named, as tools/new-gauge.sh writes
it). Numbers must be plain literals."""
import re

NUMBER = r"(-?[0-9.]+(?:[eE][-+]?[0-9]+)?)"


def read(path):
    """{"var": int, "centre": (x, y), "start_degrees", "sweep_degrees", "low", "high": float}"""
    with open(path) as f:
        text = f.read()
    found = {}
    var = re.search(r"NEEDLE_VAR\s*=\s*(\d+)", text)
    block = re.search(r"NEEDLE_SCALE\s*=\s*\{(.*?)\};", text, re.S)
    if not var or not block:
        raise SystemExit("%s: no NEEDLE_VAR = <number> or NEEDLE_SCALE = {...};" % path)
    found["var"] = int(var.group(1))
    for name in ("start_degrees", "sweep_degrees", "low", "high"):
        m = re.search(r"\.%s\s*=\s*%s\s*," % (name, NUMBER), block.group(1) + ",")
        if not m:
            raise SystemExit("%s: NEEDLE_SCALE's .%s is not a plain number" % (path, name))
        found[name] = float(m.group(1))
    m = re.search(r"\.centre\s*=\s*\{\s*(-?\d+)\s*,\s*(-?\d+)\s*\}", block.group(1))
    if not m:
        raise SystemExit("%s: NEEDLE_SCALE's .centre is not {x, y} in plain numbers" % path)
    found["centre"] = (int(m.group(1)), int(m.group(2)))
    return found
