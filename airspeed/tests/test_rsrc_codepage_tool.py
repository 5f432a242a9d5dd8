#!/usr/bin/python3
"""tools/pe_rsrc_codepage.py on copies of a built module: test_rsrc_codepage_tool.py MODULE"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pefile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL = os.path.join(ROOT, "tools", "pe_rsrc_codepage.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import pe_rsrc_codepage  # noqa: E402

MODULE = None


def stamp(path, codepage):
    return subprocess.run([sys.executable, TOOL, path, str(codepage)],
                          capture_output=True, text=True)


def codepages(path):
    pe = pefile.PE(path)
    found = [lang.data.struct.CodePage
             for t in pe.DIRECTORY_ENTRY_RESOURCE.entries
             for e in t.directory.entries
             for lang in e.directory.entries]
    return found, pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum()


class CodePageStamp(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.copy = os.path.join(self.tmp, "module.gau")
        shutil.copyfile(MODULE, self.copy)
        with open(MODULE, "rb") as f:
            self.original = f.read()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def read(self):
        with open(self.copy, "rb") as f:
            return f.read()

    def test_round_trip_touches_only_code_pages_and_checksum(self):
        entries = pe_rsrc_codepage.data_entries(self.original)
        self.assertEqual(len(entries), 6)
        for codepage in (0, 437, 1252):
            with self.subTest(codepage=codepage):
                self.assertEqual(stamp(self.copy, codepage).returncode, 0)
                found, checksum_ok = codepages(self.copy)
                self.assertEqual(found, [codepage] * 6)
                self.assertTrue(checksum_ok)
                data = self.read()
                self.assertEqual(len(data), len(self.original))
                pe = pefile.PE(data=self.original, fast_load=True)
                checksum_at = pe.OPTIONAL_HEADER.get_file_offset() + 64
                allowed = {e + 8 + i for e in entries for i in range(4)}
                allowed |= {checksum_at + i for i in range(4)}
                changed = {i for i, (a, b) in enumerate(zip(data, self.original)) if a != b}
                self.assertLessEqual(changed, allowed)
        self.assertEqual(self.read(), self.original)

    def test_second_run_changes_nothing(self):
        stamp(self.copy, 1252)
        self.assertEqual(self.read(), self.original)

    def test_refuses_a_file_that_is_not_pe(self):
        junk = b"MZ" + bytes(200)
        with open(self.copy, "wb") as f:
            f.write(junk)
        result = stamp(self.copy, 1252)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("PE", result.stderr)
        self.assertEqual(self.read(), junk)


if __name__ == "__main__":
    MODULE = sys.argv.pop(1)
    unittest.main()
