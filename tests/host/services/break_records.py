#!/usr/bin/python3
"""Broken copies of the real gauge modules, the frame fixture and the example
pump gauge, each with one record field changed in the file, and the table of
what the host must say about each.

usage: break_records.py AIRSPEED.gau IGNITOR.gau FRAME_FIXTURE.gau PUMP_PANEL.gau OUTDIR

Writes OUTDIR/<case>.gau for every case (and OUTDIR/intact_*.gau, unchanged
copies of the real modules) and OUTDIR/cases.tsv, one case a line: name, file,
module, stage at which the host refuses it (load or install; "warning":
accepted with one warning line at install), the words its message must hold
(several separated by '|').

Records are found the way the host finds them: the exports Linkage and
ImportTable, then the pointers in the records, which in the file are virtual
addresses for the preferred image base. A pointer is patched only where the
base relocation table has an entry for it, so that a relocated copy still gets
a pointer the loader has moved with the image; a count or type word only where
it has none. A pointer made null also has its relocation entry turned into
padding, so that the loader leaves it null.
"""
import os
import shutil
import struct
import sys

import pefile

IMAGE_BASE = 0x10000000  # ld --disable-auto-image-base

# Record layouts (frame/panel_records.h): field offsets in bytes.
LINKAGE_LINK_TAG, LINKAGE_MODULE_INIT, LINKAGE_GAUGES = 0, 4, 24
IMPORTS_SERVICES_TAG = 0
HEADER_VERSION, HEADER_NAME, HEADER_ELEMENT_LIST, HEADER_INSTALL, HEADER_SIZE = 0, 4, 8, 16, 44
ELEMENT_TYPE, RESOURCE_ID, GAUGE_HEADER, NEXT_LIST, FAILURE_LIST = 0, 4, 32, 40, 44
VALUE_CALLBACK, CALIBRATION, CALIBRATION_COUNT, IMAGE_COUNT = 88, 112, 116, 112
MOUSE_RECT_SIZE, MOUSE_CURSOR, MOUSE_CALLBACK = 44, 20, 36
POINT_SIZE = 24


class Module:
    def __init__(self, path):
        self.path = path
        self.pe = pefile.PE(path)
        assert self.pe.OPTIONAL_HEADER.ImageBase == IMAGE_BASE, hex(self.pe.OPTIONAL_HEADER.ImageBase)
        self.data = bytearray(open(path, "rb").read())
        self.relocated = {}  # rva -> file offset of its relocation entry
        for block in getattr(self.pe, "DIRECTORY_ENTRY_BASERELOC", []):
            for entry in block.entries:
                if entry.type == pefile.RELOCATION_TYPE["IMAGE_REL_BASED_HIGHLOW"]:
                    self.relocated[entry.rva] = entry.struct.get_file_offset()
        self.exports = {e.name.decode(): IMAGE_BASE + e.address for e in self.pe.DIRECTORY_ENTRY_EXPORT.symbols}

    def section(self, name):
        return next(s for s in self.pe.sections if s.Name.rstrip(b"\0").decode() == name)

    def section_range(self, name):
        s = self.section(name)
        return IMAGE_BASE + s.VirtualAddress, IMAGE_BASE + s.VirtualAddress + s.Misc_VirtualSize

    def offset(self, va):
        return self.pe.get_offset_from_rva(va - IMAGE_BASE)

    def u32(self, va):
        return struct.unpack_from("<I", self.data, self.offset(va))[0]

    # --- records, reached from Linkage as the host reaches them -------------
    def linkage(self):
        return self.exports["Linkage"]

    def header(self):
        return self.u32(self.linkage() + LINKAGE_GAUGES)

    def element(self, depth):
        """The element `depth` steps down the chain from the root (every list
        of these gauges holds one element)."""
        e = self.u32(self.u32(self.header() + HEADER_ELEMENT_LIST))
        for _ in range(depth):
            e = self.u32(self.u32(e + NEXT_LIST))
        return e

    def mouse_list(self):
        """No record names the mouse list (the gauge hands it to the host from
        code): found in .data as group start, records of types 1 to 3, and the
        end record, each with the cursor -1 of the form."""
        start, end = self.section_range(".data")
        found = []
        for at in range(start, end - 2 * MOUSE_RECT_SIZE, 4):
            if self.u32(at) != 1 or self.u32(at + MOUSE_CURSOR) != 0xFFFFFFFF:
                continue
            r = at
            while r + MOUSE_RECT_SIZE <= end and self.u32(r) in (1, 2, 3):
                r += MOUSE_RECT_SIZE
            if r + MOUSE_RECT_SIZE <= end and self.u32(r) == 0 and self.u32(r + MOUSE_CURSOR) == 0xFFFFFFFF:
                found.append((at, r))
        assert len(found) == 1, f"{self.path}: {len(found)} mouse lists"
        return found[0]

    def resource(self, type_id, name):
        """Addresses of the directory entry of resource `name` (an id or a
        string) of type `type_id` (name word, offset word) and of its first
        language's data entry (image offset, size)."""
        va = lambda struct: IMAGE_BASE + self.pe.get_rva_from_offset(struct.get_file_offset())
        for t in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if t.id != type_id:
                continue
            for n in t.directory.entries:
                if (n.name is not None and str(n.name) == name) or n.id == name:
                    return va(n.struct), va(n.directory.entries[0].data.struct)
        raise KeyError(f"{self.path}: no resource {type_id}/{name}")

    def outside(self):
        """An address past the image's end, and past it still when the loader
        moves the image and this with it."""
        return IMAGE_BASE + self.pe.OPTIONAL_HEADER.SizeOfImage + 0x10000

    def zero_word_in(self, name, room):
        """A word-aligned zero word in section `name` with `room` bytes of the
        section from it."""
        start, end = self.section_range(name)
        return next(at for at in range(start, end - room, 4) if self.u32(at) == 0)

    # --- the change --------------------------------------------------------
    def patch(self, va, value, pointer):
        """Writes the word; returns the file offsets it may change."""
        has_reloc = (va - IMAGE_BASE) in self.relocated
        what = "pointer" if pointer else "plain word"
        assert has_reloc == pointer, f"{self.path}: {what} at {va:#x} {'lacks' if pointer else 'has'} a relocation"
        struct.pack_into("<I", self.data, self.offset(va), value)
        changed = set(range(self.offset(va), self.offset(va) + 4))
        if pointer and value == 0:
            # IMAGE_REL_BASED_ABSOLUTE, the type 0 that pads a block: skipped.
            entry = self.relocated[va - IMAGE_BASE]
            struct.pack_into("<H", self.data, entry, struct.unpack_from("<H", self.data, entry)[0] & 0x0FFF)
            changed |= {entry, entry + 1}
        return changed


def pointer(field_of, target_of):
    return lambda m: (field_of(m), target_of(m), True)


def null(field_of):
    return lambda m: (field_of(m), 0, True)


def word(field_of, value):
    """A plain word: `value` itself, or computed from the module."""
    return lambda m: (field_of(m), value(m) if callable(value) else value, False)


A, I, F, P = "airspeed", "ignitor", "fixture", "pump"
# Airspeed chain: dial (4096) -> flag icon (8195) -> red needle (8211) -> white needle (8192).
DIAL, FLAG, RED, WHITE = 0, 1, 2, 3
# Ignitor chain: background (4096) -> switch icon (8192).
BACKGROUND, SWITCH = 0, 1
# Frame fixture chain: background (4096) -> icon (8200) -> needle (8300).
FIXTURE_ICON, FIXTURE_NEEDLE = 1, 2


def at(depth, offset):
    return lambda m: m.element(depth) + offset


def outside(m):
    return m.outside()


# (name, module, change, stage, expected words)
CASES = [
    ("linkage_gauge_outside", A, pointer(lambda m: m.linkage() + LINKAGE_GAUGES, outside),
     "load", ["Linkage.gauges[0]", "outside the module's image"]),
    ("linkage_module_init_in_data", I, pointer(lambda m: m.linkage() + LINKAGE_MODULE_INIT, lambda m: m.header()),
     "load", ["Linkage.module_init does not point at code", "which is not code"]),
    ("header_name_outside", A, pointer(lambda m: m.header() + HEADER_NAME, outside),
     "load", ["GaugeHeader.name", "outside the module's image"]),
    ("header_element_list_outside", I, pointer(lambda m: m.header() + HEADER_ELEMENT_LIST, outside),
     "load", ["GaugeHeader.element_list", "outside the module's image"]),
    ("header_element_list_at_the_header", I, pointer(lambda m: m.header() + HEADER_ELEMENT_LIST, lambda m: m.header()),
     "load", ["GaugeHeader.element_list entry 0", "outside the module's image"]),
    ("header_install_outside", A, pointer(lambda m: m.header() + HEADER_INSTALL, outside),
     "load", ["install callback does not point at code", "outside the module's image"]),
    ("root_element_read_only", I,
     pointer(lambda m: m.u32(m.header() + HEADER_ELEMENT_LIST), lambda m: m.zero_word_in(".edata", 80)),
     "install", ["static image", "the record", "in section .edata, which is not writable"]),
    ("next_list_outside", A, pointer(at(FLAG, NEXT_LIST), outside),
     "install", ["icon 8195: next_list", "outside the module's image"]),
    ("next_list_at_an_element", A, pointer(at(FLAG, NEXT_LIST), lambda m: m.element(DIAL)),
     "install", ["icon 8195: next_list", "points into static image 4096, not an element list"]),
    ("next_list_at_the_header", I, pointer(at(BACKGROUND, NEXT_LIST), lambda m: m.header()),
     "install", ["static image 4096: next_list", "GaugeHeader", "not an element list"]),
    ("failure_list_outside", A, pointer(at(RED, FAILURE_LIST), outside),
     "install", ["needle 8211: failure_list", "outside the module's image"]),
    ("failure_list_at_an_element", A, pointer(at(FLAG, FAILURE_LIST), lambda m: m.element(WHITE)),
     "install", ["icon 8195: failure_list", "points into needle 8192, not a failure list"]),
    ("calibration_outside", A, pointer(at(WHITE, CALIBRATION), outside),
     "install", ["needle 8192: calibration", "outside the module's image"]),
    ("calibration_at_an_element", A, pointer(at(RED, CALIBRATION), lambda m: m.element(FLAG)),
     "install", ["needle 8211: calibration", "points into icon 8195, not a calibration table"]),
    ("calibration_past_the_section_end", A,
     pointer(at(WHITE, CALIBRATION), lambda m: m.section_range(".data")[1] - POINT_SIZE),
     "install", ["needle 8192: calibration", "runs past the end of section .data"]),
    ("calibration_count_0", A, word(at(WHITE, CALIBRATION_COUNT), 0),
     "install", ["needle 8192: calibration_count is 0, not 1 to 1000"]),
    ("calibration_count_100000", A, word(at(RED, CALIBRATION_COUNT), 100000),
     "install", ["needle 8211: calibration_count is 100000, not 1 to 1000"]),
    ("gauge_header_outside", A, pointer(at(WHITE, GAUGE_HEADER), outside),
     "install", ["needle 8192: gauge_header", "outside the module's image"]),
    ("gauge_header_at_the_linkage", I, pointer(at(SWITCH, GAUGE_HEADER), lambda m: m.linkage()),
     "install", ["icon 8192: gauge_header", "is not this gauge's header"]),
    ("element_type_unknown", A, word(at(RED, ELEMENT_TYPE), 7),
     "install", ["element_type is unknown type 7"]),
    ("element_type_unknown_root", I, word(at(BACKGROUND, ELEMENT_TYPE), 2),
     "install", ["element_type is unknown type 2"]),
    ("image_count_absurd", A, word(at(FLAG, IMAGE_COUNT), 100000),
     "install", ["icon 8195: image_count is 100000, not 1 to 64"]),
    ("image_count_0", I, word(at(SWITCH, IMAGE_COUNT), 0),
     "install", ["icon 8192: image_count is 0, not 1 to 64"]),
    ("value_callback_in_data", A, pointer(at(WHITE, VALUE_CALLBACK), lambda m: m.element(WHITE)),
     "install", ["needle 8192: value_callback", "in section .data, which is not code"]),
    ("value_callback_outside", A, pointer(at(FLAG, VALUE_CALLBACK), outside),
     "install", ["icon 8195: value_callback", "outside the module's image"]),
    ("mouse_list_without_end", I, word(lambda m: m.mouse_list()[1], 3),
     "install", ["mouse list record 4", "no end record"]),
    ("mouse_callback_in_data", I,
     pointer(lambda m: m.mouse_list()[0] + MOUSE_RECT_SIZE + MOUSE_CALLBACK, lambda m: m.header()),
     "install", ["mouse list record 1: mouse_callback does not point at code", "which is not code"]),
    ("link_tag_18", F, word(lambda m: m.linkage() + LINKAGE_LINK_TAG, 18),
     "load", ["link_tag is 18, not 19"]),
    ("services_tag_14", F, word(lambda m: m.exports["ImportTable"] + IMPORTS_SERVICES_TAG, 14),
     "load", ["services_tag is 14, not 15"]),
    ("header_version_611", F, word(lambda m: m.header() + HEADER_VERSION, 611),
     "load", ["version is 611, not 610"]),
    ("linkage_gauge_null", F, null(lambda m: m.linkage() + LINKAGE_GAUGES),
     "load", ["names no gauge"]),
    ("header_install_at_data", F,
     pointer(lambda m: m.header() + HEADER_INSTALL, lambda m: m.u32(m.element(FIXTURE_NEEDLE) + CALIBRATION)),
     "load", ["install callback does not point at code"]),
    ("next_list_at_the_root_list", F,
     pointer(at(FIXTURE_ICON, NEXT_LIST), lambda m: m.u32(m.header() + HEADER_ELEMENT_LIST)),
     "install", ["loops back"]),
    ("needle_bitmap_9999", F, word(at(FIXTURE_NEEDLE, RESOURCE_ID), 9999),
     "install", ["bitmap resource 9999: not found"]),
]


# The resource directory holds offsets, not pointers: no relocation.
BITMAP, RAW_DATA = 2, 10
ENTRY_ID, ENTRY_OFFSET, DATA_RVA, DATA_SIZE = 0, 4, 0, 4


def resource_entry(type_id, name, offset):
    return lambda m: m.resource(type_id, name)[0] + offset


def resource_data(type_id, name, offset):
    return lambda m: m.resource(type_id, name)[1] + offset


CASES += [
    ("bitmap_data_outside", I, word(resource_data(BITMAP, 8192, DATA_RVA), lambda m: m.outside() - IMAGE_BASE),
     "load", ["resource bitmap 8192 (language 2057): its data", "outside the module's image"]),
    ("bitmap_size_past_the_image", A, word(resource_data(BITMAP, 4096, DATA_SIZE), 0x10000000),
     "load", ["resource bitmap 4096 (language 1033): its data", "runs past the end of section .rsrc"]),
    ("sound_data_outside", I, word(resource_data(RAW_DATA, "CLICK", DATA_RVA), lambda m: m.outside() - IMAGE_BASE),
     "load", ['resource 10 "CLICK" (language 2057): its data', "outside the module's image"]),
    # The walk's own bounds: the system's look-up copes with this one.
    ("bitmap_table_outside", A, word(resource_entry(BITMAP, 8195, ENTRY_OFFSET), 0x80000000 | 0x7FFF0000),
     "load", ["resource bitmap 8195: its table at offset 0x7FFF0000 runs past the end of the resource directory"]),
]

# The size word is the background's width plus one (292 + 1): a warning.
# So is an icon whose value may choose an image its module lacks.
CASES += [
    ("header_size_292", A, word(lambda m: m.header() + HEADER_SIZE, 292),
     "warning", ["GaugeHeader.size is 292, not 293 (the background bitmap 4096 is 292 pixels wide"]),
    ("icon_image_missing", F, word(at(FIXTURE_ICON, IMAGE_COUNT), 4),
     "warning", ["icon 8200: image_count is 4, but the module has no bitmaps for images 2 and 3 (tried 8202 and "
                 "8203, then its bitmaps after 8201 that no element names, for one of 16 x 16 as image 0: 8400 is 8 x "
                 "8): a value that chooses one shows nothing"]),
    # The example pump gauge's ignition light without its lit picture, 8195
    # (its entry's id made 8191, before the other bitmaps but the plate's).
    ("lit_light_removed", P, word(resource_entry(BITMAP, 8195, ENTRY_ID), 8191),
     "warning", ["icon 8194: image_count is 2, but the module has no bitmap for image 1 (tried 8195, then its "
                 "bitmaps after 8194 that no element names, for one of 40 x 40 as image 0: there is none): a value "
                 "that chooses it shows nothing"]),
    # The blank flag, the OFF flag's picture for the power on, taken out of
    # the bitmaps' ids after the flag's (its entry's id made 8194, between
    # the white needle's and the flag's, so the directory stays in order).
    ("blank_flag_removed", A, word(resource_entry(BITMAP, 8198, ENTRY_ID), 8194),
     "warning", ["icon 8195: image_count is 2, but the module has no bitmap for image 1 (tried 8196, then its "
                 "bitmaps after 8195 that no element names, for one of 68 x 30 as image 0: there is none): a value "
                 "that chooses it shows nothing"]),
]

# Copies cut short after their headers: refused before the loader copies
# what is not there.
TRUNCATED = [
    ("truncated_airspeed", A, "load",
     ["section .rsrc: its SizeOfRawData 0x18E00 at file offset 0x1400 runs past the end of the file (53760 bytes)"]),
]


def write_case(outdir, lines, name, key, data, stage, words):
    file_name = f"{name}.gau"
    with open(os.path.join(outdir, file_name), "wb") as f:
        f.write(data)
    for w in words:
        assert "\t" not in w and "|" not in w
    lines.append("\t".join([name, file_name, key, stage, "|".join(words)]))


def build(modules, outdir):
    os.makedirs(outdir, exist_ok=True)
    lines = []
    for key in (A, I):
        shutil.copyfile(modules[key], os.path.join(outdir, f"intact_{key}.gau"))
    for name, key, change, stage, words in CASES:
        m = Module(modules[key])
        va, value, is_pointer = change(m)
        before = bytes(m.data)
        allowed = m.patch(va, value, is_pointer)
        changed = {i for i in range(len(before)) if before[i] != m.data[i]}
        assert changed and changed <= allowed, f"{name}: the patch changed {sorted(changed)}"
        write_case(outdir, lines, name, key, m.data, stage, words)
    for name, key, stage, words in TRUNCATED:
        m = Module(modules[key])
        headers = m.pe.OPTIONAL_HEADER.SizeOfHeaders
        assert len(m.data) > 2 * headers
        write_case(outdir, lines, name, key, m.data[:len(m.data) // 2], stage, words)
    with open(os.path.join(outdir, "cases.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    build({A: sys.argv[1], I: sys.argv[2], F: sys.argv[3], P: sys.argv[4]}, sys.argv[5])
