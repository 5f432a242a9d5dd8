#!/usr/bin/python3
"""Checks, natively, that modules linked without the run-time start-up need
none: the loader calls DllMain directly, so anything the start-up used to do
(run static constructors, set up TLS, run .CRT initialisers, resolve imports
of the C library) would silently not happen.

usage: startup_checks.py [--registry RECORD] [--module FILE MAP [--allow IMPORT]...]...
                         [--faulty FILE MAP PROBLEMS]... --objdump OBJDUMP
                         [--no-calls OBJECT]... [--calls OBJECT]...

--registry: every module of the build's record of modules (gauge_modules.tsv,
  tools/gauge_modules.py), each with its map and the imports its libraries
  allow, besides any named.
--module: a module and the map its link wrote, and the imports it may have
  (each DLL:NAME or DLL:#ORDINAL; none given: no imports at all). The image
  must have no TLS directory, no .tls, .CRT, .ctors, .dtors, .init_array or
  .fini_array section, empty constructor and destructor lists, no
  static-initialiser code, DllMain as its entry point and no import beyond
  those allowed.
--faulty: a file the checks must reject, with words of every problem expected
  (separated by '|'); MAP may be '-' for a file linked without one.
--no-calls: an object file whose functions must call nothing (memcpy and
  memset, which GCC would otherwise turn into calls to themselves); --calls:
  one that does, which the check must see."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gauge_modules  # noqa: E402

START_UP_SECTIONS = (".tls", ".CRT", ".ctors", ".dtors", ".init_array", ".fini_array")
# GCC puts a translation unit's static initialisation and destruction here.
STATIC_INIT_CODE = re.compile(r"^\.text\.startup|_GLOBAL__sub_[ID]_")


class LinkMap:
    """What GNU ld's -Map output says of the final image: symbol addresses and
    the input sections it kept."""

    SYMBOL = re.compile(r"^\s+0x([0-9a-f]+)\s+(\S+)$")
    ASSIGNMENT = re.compile(r"^\s+0x([0-9a-f]+)\s+(\S+) = ")
    SECTION = re.compile(r"^ (\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+))?$")
    PLACEMENT = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$")

    def __init__(self, path):
        self.symbols, self.sections = {}, []
        with open(path) as f:
            lines = f.read().splitlines()
        # Sections listed before this line were discarded.
        start = lines.index("Linker script and memory map")
        pending = None
        for line in lines[start + 1:]:
            if pending:
                m = self.PLACEMENT.match(line)
                if m:
                    self.sections.append((pending, int(m[1], 16), int(m[2], 16), m[3]))
                pending = None
                continue
            m = self.SECTION.match(line)
            if m:
                if m[2]:
                    self.sections.append((m[1], int(m[2], 16), int(m[3], 16), m[4]))
                else:
                    pending = m[1]
                continue
            m = self.ASSIGNMENT.match(line) or self.SYMBOL.match(line)
            if m:
                self.symbols.setdefault(m[2], int(m[1], 16))


def table_entries(pe, va):
    """The entries of a constructor or destructor list at `va`: ld writes
    -1, the entries, then 0."""
    base = pe.OPTIONAL_HEADER.ImageBase
    data = pe.get_memory_mapped_image()
    words = lambda at: struct.unpack_from("<I", data, at - base)[0]
    if words(va) != 0xFFFFFFFF:
        return None
    entries, at = [], va + 4
    while words(at) != 0:
        entries.append(words(at))
        at += 4
    return entries


def normal_import(text):
    """DLL:NAME or DLL:#ORDINAL, the DLL's name in lower case as Windows
    matches it; function names keep their case."""
    dll, _, what = text.partition(":")
    return f"{dll.lower()}:{what}"


def imports_of(pe):
    found = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode()
        for imp in entry.imports:
            found.append(normal_import(f"{dll}:{imp.name.decode()}" if imp.name else f"{dll}:#{imp.ordinal}"))
        if not entry.imports:
            found.append(normal_import(f"{dll}:(nothing)"))
    return found


def startup_problems(path, map_path, allowed):
    pe = pefile.PE(path)
    problems = []
    tls = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_TLS"]]
    if tls.VirtualAddress or tls.Size:
        problems.append("has a TLS directory")
    for s in pe.sections:
        name = s.Name.rstrip(b"\0").decode()
        if name in START_UP_SECTIONS:
            problems.append(f"has section {name}")

    allowed = {normal_import(a) for a in allowed}
    for imp in imports_of(pe):
        if imp not in allowed:
            problems.append(f"imports {imp}")
    if getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", None):
        problems.append("has delay-load imports")

    if map_path is None:
        return problems + ["no link map: entry point and constructor lists not checked"]
    link = LinkMap(map_path)
    base = pe.OPTIONAL_HEADER.ImageBase
    entry = base + pe.OPTIONAL_HEADER.AddressOfEntryPoint
    dll_main = link.symbols.get("DllMain@12")
    if dll_main is None:
        problems.append("the link map has no DllMain@12")
    elif entry != dll_main:
        names = [n for n, a in link.symbols.items() if a == entry]
        problems.append(f"entry point {entry:#x} ({', '.join(names) or 'no symbol'}) is not DllMain at {dll_main:#x}")
    for table, what in (("__CTOR_LIST__", "constructor"), ("__DTOR_LIST__", "destructor")):
        va = link.symbols.get(table)
        entries = table_entries(pe, va) if va is not None else None
        if entries is None:
            problems.append(f"no {what} list where the link map puts {table}")
        elif entries:
            count = f"{len(entries)} entr{'y' if len(entries) == 1 else 'ies'}"
            problems.append(f"the {what} list holds {count}: {', '.join(hex(e) for e in entries)}")
    for name, _, size, origin in link.sections:
        if size and STATIC_INIT_CODE.search(name):
            problems.append(f"static-initialiser code {name} from {origin}")
    return problems


def calling_instructions(objdump, path):
    """Calls, and jumps to the start of a function (a tail call), in an object."""
    out = subprocess.run([objdump, "-d", path], capture_output=True, text=True, check=True).stdout
    return [line.strip() for line in out.splitlines()
            if re.search(r"\tcall\b", line) or re.search(r"\tjmp\s+\S+ <[^+>]+>$", line)]


MODULES, FAULTY, NO_CALLS, CALLS = [], [], [], []
OBJDUMP = None


class BuiltModules(unittest.TestCase):
    def test_nothing_of_the_startup_is_left_or_needed(self):
        self.assertTrue(MODULES, "no modules given")
        for path, map_path, allowed in MODULES:
            with self.subTest(module=path):
                self.assertEqual(startup_problems(path, map_path, allowed), [])

    def test_memory_functions_call_nothing(self):
        self.assertTrue(NO_CALLS, "no objects given")
        for path in NO_CALLS:
            with self.subTest(object=path):
                self.assertEqual(calling_instructions(OBJDUMP, path), [])


class CheckerCatchesFaults(unittest.TestCase):
    """The checks above would fail on modules that break the rules: the files
    given, and copies of a good module changed one way each."""

    def test_each_faulty_file_is_reported(self):
        self.assertTrue(FAULTY, "no faulty files given")
        for path, map_path, expected in FAULTY:
            problems = startup_problems(path, map_path, [])
            for word in expected:
                with self.subTest(module=path, expected=word):
                    self.assertTrue(any(word in p for p in problems), problems)

    def test_calls_are_seen(self):
        self.assertTrue(CALLS, "no objects given")
        for path in CALLS:
            with self.subTest(object=path):
                self.assertNotEqual(calling_instructions(OBJDUMP, path), [])

    def test_changed_copies_of_a_good_module_are_reported(self):
        # The module with the most imports, so that a shorter list must fail.
        path, map_path, allowed = max(MODULES, key=lambda m: len(m[2]))
        self.assertTrue(allowed, "no module with imports given")
        with tempfile.TemporaryDirectory() as tmp:
            def copy(name, change):
                pe = pefile.PE(path)
                change(pe)
                out = os.path.join(tmp, name)
                pe.write(out)
                return out

            directory = lambda pe, name: pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY[name]]
            tls = lambda pe: setattr(directory(pe, "IMAGE_DIRECTORY_ENTRY_TLS"), "VirtualAddress", 0x1000)
            entry = lambda pe: setattr(pe.OPTIONAL_HEADER, "AddressOfEntryPoint",
                                       pe.OPTIONAL_HEADER.AddressOfEntryPoint + 0x10)
            crt = lambda pe: setattr(pe.sections[-1], "Name", b".CRT\0\0\0\0")
            cases = [
                ("a TLS directory", copy("tls.gau", tls), allowed, "has a TLS directory"),
                ("another entry point", copy("entry.gau", entry), allowed, "is not DllMain"),
                ("a .CRT section", copy("crt.gau", crt), allowed, "has section .CRT"),
                ("an import left off the list", path, allowed[1:], f"imports {normal_import(allowed[0])}"),
            ]
            for what, module, allowing, expected in cases:
                with self.subTest(case=what):
                    problems = startup_problems(module, map_path, allowing)
                    self.assertTrue(any(expected in p for p in problems), problems)


if __name__ == "__main__":
    args = sys.argv[1:]
    while args:
        a = args.pop(0)
        if a == "--module":
            MODULES.append((args.pop(0), args.pop(0), []))
        elif a == "--registry":
            MODULES.extend((m.file, m.map, list(m.imports)) for m in gauge_modules.read_file(args.pop(0)))
        elif a == "--allow":
            MODULES[-1][2].append(args.pop(0))
        elif a == "--faulty":
            path, map_path, words = args.pop(0), args.pop(0), args.pop(0)
            FAULTY.append((path, None if map_path == "-" else map_path, words.split("|")))
        elif a == "--objdump":
            OBJDUMP = args.pop(0)
        elif a == "--no-calls":
            NO_CALLS.append(args.pop(0))
        elif a == "--calls":
            CALLS.append(args.pop(0))
        else:
            sys.exit(f"startup_checks.py: unknown argument {a}\n\n{__doc__}")
    unittest.main(argv=[sys.argv[0]], verbosity=2)
