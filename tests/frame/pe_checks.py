#!/usr/bin/python3
"""PE-level checks of built gauge modules, run natively.

usage: pe_checks.py [--registry RECORD] [MODULE.gau]... [--same A B] [--no-text TEXT]
                    [--faulty FILE PROBLEM]...
--registry: every module of the build's record of modules (gauge_modules.tsv,
tools/gauge_modules.py), besides any named. Each module must be a 32-bit DLL exporting exactly ImportTable (ordinal 1) and
Linkage (ordinal 2) by name, both in a writable, non-executable section, and
import none of the compiler's run-time DLLs. --same: two builds of one module
must be identical. --no-text: the modules must not contain that text (a build
path would make the bytes depend on where they were built). --faulty: a file
the checks must reject, with a word of the expected problem."""
import os
import re
import sys
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gauge_modules  # noqa: E402

RUNTIME_DLLS = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread)", re.IGNORECASE)
MODULES, SAME, NO_TEXT = [], [], []


def module_problems(path):
    pe = pefile.PE(path)
    problems = []
    if pe.FILE_HEADER.Machine != 0x14C or pe.OPTIONAL_HEADER.Magic != 0x10B:
        problems.append("not a 32-bit x86 module")
    if not pe.FILE_HEADER.Characteristics & 0x2000:
        problems.append("not a DLL")

    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    found = {}
    for sym in exports.symbols if exports else []:
        name = sym.name.decode() if sym.name else None
        if sym.forwarder:
            problems.append(f"export {name} is forwarded")
        found[name] = (sym.ordinal, sym.address)
    wanted = {"ImportTable": 1, "Linkage": 2}
    if set(found) != set(wanted):
        problems.append(f"exports {sorted(map(str, found))}, expected {sorted(wanted)}")
    for name, ordinal in wanted.items():
        if name not in found:
            continue
        if found[name][0] != ordinal:
            problems.append(f"{name} has ordinal {found[name][0]}, expected {ordinal}")
        section = pe.get_section_by_rva(found[name][1])
        flags = section.Characteristics if section else 0
        if not flags & 0x80000000:  # IMAGE_SCN_MEM_WRITE
            problems.append(f"{name} is not in a writable section")
        if flags & 0x20000020:  # IMAGE_SCN_MEM_EXECUTE or CNT_CODE: a function, not a record
            problems.append(f"{name} is in a code section")

    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode()
        if RUNTIME_DLLS.match(dll):
            problems.append(f"imports {dll}")
    return problems


class BuiltModules(unittest.TestCase):
    def test_exports_sections_and_imports(self):
        self.assertTrue(MODULES, "no modules given")
        for path in MODULES:
            with self.subTest(module=path):
                self.assertEqual(module_problems(path), [])

    def test_two_builds_are_identical(self):
        for a, b in SAME:
            with self.subTest(a=a, b=b), open(a, "rb") as fa, open(b, "rb") as fb:
                self.assertTrue(fa.read() == fb.read(), f"{a} and {b} differ")

    def test_no_build_paths_inside(self):
        for path in MODULES:
            with open(path, "rb") as f:
                data = f.read()
            for text in NO_TEXT:
                with self.subTest(module=path, text=text):
                    self.assertNotIn(text.encode(), data)


class CheckerCatchesFaults(unittest.TestCase):
    """The checks above would fail on modules that break the rules."""

    def test_each_faulty_file_is_reported(self):
        for path, expected in FAULTY:
            with self.subTest(module=path):
                self.assertTrue(any(expected in p for p in module_problems(path)), module_problems(path))


FAULTY = []

if __name__ == "__main__":
    args = sys.argv[1:]
    while args:
        a = args.pop(0)
        if a == "--same":
            SAME.append((args.pop(0), args.pop(0)))
        elif a == "--no-text":
            NO_TEXT.append(args.pop(0))
        elif a == "--faulty":
            FAULTY.append((args.pop(0), args.pop(0)))
        elif a == "--registry":
            MODULES.extend(m.file for m in gauge_modules.read_file(args.pop(0)))
        else:
            MODULES.append(a)
    unittest.main(argv=[sys.argv[0]], verbosity=2)
