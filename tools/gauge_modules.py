#!/usr/bin/python3
"""The build's record of gauge modules (BUILD/gauge_modules.tsv, written by
cmake/GaugeModule.cmake): every module add_gauge_module made but the ones
broken on purpose, with its role, file, link map, folder, art folder, the
imports its libraries allow and those libraries.

usage: gauge_modules.py BUILD [--role ROLE]... [--field FIELD]
Prints one module a line: the given field (default: file), of every module,
or of those with the roles given (gauge, example, fixture)."""
import argparse
import os
import sys
from collections import namedtuple

Module = namedtuple("Module", "role target file map folder art imports libraries")
FIELDS = Module._fields


def read(build):
    """The modules of the record in BUILD, in the order they were made."""
    path = os.path.join(build, "gauge_modules.tsv")
    if not os.path.isfile(path):
        sys.exit(f"gauge_modules: {path} not found; configure the build first (tools/build-tree.sh)")
    return read_file(path)


def read_file(path):
    modules = []
    with open(path) as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            role, target, file, map_path, folder, art, imports, libraries = line.split("\t")
            modules.append(Module(role, target, file, map_path, folder, None if art == "-" else art,
                                  imports.split(), libraries.split()))
    return modules


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--role", action="append", choices=("gauge", "example", "fixture"))
    parser.add_argument("--field", default="file", choices=FIELDS)
    args = parser.parse_args()
    for m in read(args.build):
        if not args.role or m.role in args.role:
            value = getattr(m, args.field)
            print(" ".join(value) if isinstance(value, list) else value)


if __name__ == "__main__":
    main()
