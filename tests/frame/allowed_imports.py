#!/usr/bin/python3
"""Each module's allowed imports in the build's record of modules are exactly
those its own libraries declare (gauge_library_imports): no more, so that a
module is never let import what another module's library may.

usage: allowed_imports.py RECORD LIBRARY_IMPORTS"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gauge_modules  # noqa: E402

RECORD, LIBRARY_IMPORTS = None, None


def declared():
    """library -> the imports it declares."""
    found = {}
    with open(LIBRARY_IMPORTS) as f:
        for line in f.read().splitlines():
            if line and not line.startswith("#"):
                library, imports = line.split("\t")
                found[library] = imports.split()
    return found


class AllowedImports(unittest.TestCase):
    def test_each_module_is_allowed_its_own_libraries_imports(self):
        libraries = declared()
        modules = gauge_modules.read_file(RECORD)
        for m in modules:
            with self.subTest(m.target):
                own = [i for library in m.libraries for i in libraries[library]]
                self.assertEqual(sorted(m.imports), sorted(own))
        # Modules with and without a library that declares imports, in one
        # record: a list carried from one module to the next would show.
        self.assertTrue(any(m.imports for m in modules) and any(not m.imports for m in modules[1:]))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    RECORD, LIBRARY_IMPORTS = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
