#!/usr/bin/python3
"""Checks that a PE file imports exactly one function from dsound.dll, by
ordinal 1 and not by name."""
import sys

import pefile

pe = pefile.PE(sys.argv[1], fast_load=True)
pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
entries = [e for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) if e.dll.decode().lower() == "dsound.dll"]
if len(entries) != 1:
    sys.exit(f"{sys.argv[1]}: {len(entries)} import entries for dsound.dll")
imports = [(i.ordinal, i.name, i.import_by_ordinal) for i in entries[0].imports]
print(f"{sys.argv[1]}: dsound.dll imports {imports}")
if imports != [(1, None, True)]:
    sys.exit("DirectSoundCreate is not imported by ordinal 1 alone")
