#!/usr/bin/python3
"""Copies of the real gauge modules with one thing the loader follows broken
in each: a data directory, the export directory's tables and names, the
import descriptors and their thunks, a TLS directory, the relocation blocks,
the section table. Wine's loader and GetProcAddress read these before the
host sees any record, so the host must refuse every copy from the file,
before it is loaded.

usage: break_headers.py AIRSPEED.gau IGNITOR.gau OUTDIR

Writes OUTDIR/<case>.gau for every case and OUTDIR/cases.tsv, one case a
line: name, file, module, where the host refuses it ("file": from the file,
before LoadLibrary; "image": in the mapped image, which is all the loader
leaves to the host; "loader": the loader's own refusal; "loads": an odd
but sound copy it takes; "hangs": its
code the loader runs never returns, which the watchdog ends), the words the
refusal must hold (several separated by '|').
"""
import os
import struct
import sys

import pefile

A, I = "airspeed", "ignitor"

# Data directory slots (the PE format's order).
EXPORT, IMPORT, RESOURCE, EXCEPTION, SECURITY, RELOCATION, DEBUG = 0, 1, 2, 3, 4, 5, 6
TLS, LOAD_CONFIG, BOUND_IMPORT, IAT, DELAY_IMPORT, CLR = 9, 10, 11, 12, 13, 14

# Export directory fields, import descriptor fields (byte offsets).
EXPORT_NAME, FUNCTION_COUNT, NAME_COUNT, FUNCTIONS, NAMES, ORDINALS = 12, 20, 24, 28, 32, 36
IMPORT_LOOKUP, IMPORT_NAME, IMPORT_ADDRESSES, DESCRIPTOR_SIZE = 0, 12, 16, 20
# IMAGE_TLS_DIRECTORY32: raw data start and end, index address, callbacks.
TLS_SIZE = 24


class Module:
    def __init__(self, path):
        self.pe = pefile.PE(path)
        self.data = bytearray(open(path, "rb").read())
        self.base = self.pe.OPTIONAL_HEADER.ImageBase
        self.size_of_image = self.pe.OPTIONAL_HEADER.SizeOfImage
        self.directories = self.pe.OPTIONAL_HEADER.get_file_offset() + 96

    def offset(self, rva):
        return self.pe.get_offset_from_rva(rva)

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def put32(self, rva, value):
        struct.pack_into("<I", self.data, self.offset(rva), value)

    def directory(self, slot):
        return struct.unpack_from("<II", self.data, self.directories + 8 * slot)

    def set_directory(self, slot, rva, size=None):
        size = self.directory(slot)[1] if size is None else size
        struct.pack_into("<II", self.data, self.directories + 8 * slot, rva, size)

    def section(self, name):
        return next(s for s in self.pe.sections if s.Name.rstrip(b"\0").decode() == name)

    def section_end(self, name):
        s = self.section(name)
        return s.VirtualAddress + s.Misc_VirtualSize

    def outside(self):
        """An RVA past the image's end."""
        return self.size_of_image + 0x10000

    def export(self, field):
        return self.directory(EXPORT)[0] + field

    def name_rva(self, export_name):
        """The RVA of the name pointer table entry of `export_name`, and its index."""
        names = self.u32(self.export(NAMES))
        for i in range(self.u32(self.export(NAME_COUNT))):
            at = self.u32(names + 4 * i)
            if self.data[self.offset(at):self.offset(at) + len(export_name) + 1] == export_name.encode() + b"\0":
                return names + 4 * i, i
        raise KeyError(export_name)

    def function_slot(self, export_name):
        _, i = self.name_rva(export_name)
        ordinal = struct.unpack_from("<H", self.data, self.offset(self.u32(self.export(ORDINALS)) + 2 * i))[0]
        return self.u32(self.export(FUNCTIONS)) + 4 * ordinal

    def descriptor(self, dll, field):
        at = self.directory(IMPORT)[0]
        while self.u32(at + IMPORT_NAME):
            name_at = self.offset(self.u32(at + IMPORT_NAME))
            if self.data[name_at:name_at + len(dll) + 1].lower() == dll.lower().encode() + b"\0":
                return at + field
            at += DESCRIPTOR_SIZE
        raise KeyError(dll)

    def fill_to_section_end(self, rva, section, byte=b"x"):
        """Bytes from `rva` to the section's end made `byte`: a string there has no end."""
        for at in range(rva, self.section_end(section)):
            self.data[self.offset(at)] = byte[0]

    def last_string_end(self, section):
        """The NUL that ends the section's last string."""
        end = self.section_end(section)
        at = end - 1
        while self.data[self.offset(at)] == 0:
            at -= 1
        return at + 1

    def tls_at(self, index_address, callbacks):
        """A TLS directory made in .data's last bytes, aimed at by the TLS slot.
        `index_address` and `callbacks` may be functions of the directory's RVA."""
        at = self.tls_rva()
        start = self.base + self.section(".data").VirtualAddress
        index_address, callbacks = (v(self, at) if callable(v) else v for v in (index_address, callbacks))
        for i, value in enumerate([start, start + 4, index_address, callbacks, 0, 0]):
            self.put32(at + 4 * i, value)
        self.set_directory(TLS, at, TLS_SIZE)

    def tls_rva(self):
        return (self.section_end(".data") - TLS_SIZE) & ~3

    def callback_list(self, *callbacks):
        """A zero-ended list of callbacks written just before the TLS directory: its address."""
        at = self.tls_rva() - 4 * (len(callbacks) + 1)
        for i, value in enumerate([*callbacks, 0]):
            self.put32(at + 4 * i, value)
        return self.base + at

    def code_at_text_end(self, code):
        """`code` written after .text's last byte, in the slack its raw data
        holds, and .text made that much longer: the code's address."""
        s = self.section(".text")
        at = s.VirtualAddress + s.Misc_VirtualSize
        assert s.Misc_VirtualSize + len(code) <= s.SizeOfRawData
        start = self.offset(at)
        self.data[start:start + len(code)] = code
        struct.pack_into("<I", self.data, self.section_header(".text") + 8, s.Misc_VirtualSize + len(code))
        return self.base + at

    def entry_point_at(self, code):
        """The module's entry point, its DllMain, replaced by `code`."""
        va = self.code_at_text_end(code)
        struct.pack_into("<I", self.data, self.pe.OPTIONAL_HEADER.get_file_offset() + 16, va - self.base)

    def relocation_entry(self, block_rva, i):
        return struct.unpack_from("<H", self.data, self.offset(block_rva + 8 + 2 * i))[0]

    def set_relocation_entry(self, block_rva, i, value):
        struct.pack_into("<H", self.data, self.offset(block_rva + 8 + 2 * i), value)

    def first_relocation_block(self):
        return self.directory(RELOCATION)[0]

    def section_header(self, name):
        return self.section(name).get_file_offset()


def optional_word(offset, value):
    """A 4-byte field of the optional header set to `value`."""
    return lambda m: struct.pack_into("<I", m.data, m.pe.OPTIONAL_HEADER.get_file_offset() + offset, value)


def section_word(section, offset, value):
    """A 4-byte field of a section's header set to `value`."""
    return lambda m: struct.pack_into("<I", m.data, m.section_header(section) + offset, value)


SECTION_ALIGNMENT, SIZE_OF_HEADERS = 32, 60  # in the optional header
RAW_SIZE = 16  # in a section header

# Code for the entry point and TLS callbacks (stdcall, three arguments).
SPIN = b"\xEB\xFE"  # jmp $: never returns
# Never returns at process detach (reason 0), else returns TRUE.
SPIN_AT_DETACH = (b"\x83\x7C\x24\x08\x00"  # cmp dword [esp+8], 0
                  b"\x75\x02"                  # jne +2
                  b"\xEB\xFE"                  # jmp $
                  b"\xB8\x01\x00\x00\x00"      # mov eax, 1
                  b"\xC2\x0C\x00")             # ret 12
CDECL_TRUE = b"\xB8\x01\x00\x00\x00\xC3"      # mov eax, 1; ret: leaves its three arguments


def zero_the_address_table(dll):
    """The address table's first entry zero in the file: the loader fills it
    from the lookup table all the same, and a list read there ends at once."""
    return lambda m: m.put32(m.u32(m.descriptor(dll, IMPORT_ADDRESSES)), 0)


def both(*changes):
    def change(m):
        for c in changes:
            c(m)
    return change


def patch_word(where, value):
    """A word at the RVA `where(m)` set to `value` (or `value(m)`)."""
    return lambda m: m.put32(where(m), value(m) if callable(value) else value)


def directory(slot, rva, size=None):
    return lambda m: m.set_directory(slot, rva(m) if callable(rva) else rva,
                                     size(m) if callable(size) else size)


def outside(m):
    return m.outside()


def outside_va(m):
    return m.base + m.outside()


def in_the_image_va(m):
    return m.base + m.section(".data").VirtualAddress


def hint_name(dll):
    """The first lookup-table entry of `dll`'s descriptor."""
    return lambda m: m.u32(m.descriptor(dll, IMPORT_LOOKUP))


def characteristics(section, clear):
    def change(m):
        at = m.section_header(section) + 36
        value = struct.unpack_from("<I", m.data, at)[0] & ~clear
        struct.pack_into("<I", m.data, at, value)
    return change


def section_rva(section, rva):
    def change(m):
        struct.pack_into("<I", m.data, m.section_header(section) + 12, rva(m))
    return change


# (name, module, change, the words of the refusal; none: it loads). Refused
# from the file unless STAGES says otherwise.
CASES = [
    # Sound, if odd: bound imports sit in the headers by custom, and a
    # certificate table is a file offset at the file's end.
    ("bound_imports_in_the_headers", A, directory(BOUND_IMPORT, 0x300, 16), []),
    ("certificates_at_the_files_end", A, directory(SECURITY, lambda m: len(m.data) - 8, 8), []),
    # Every directory the image has lies inside it and inside a section.
    ("export_directory_outside", A, directory(EXPORT, outside),
     ["the export directory", "is outside the module's image"]),
    ("import_directory_outside", A, directory(IMPORT, outside),
     ["the import directory", "is outside the module's image"]),
    ("resource_directory_outside", A, directory(RESOURCE, outside),
     ["the resource directory", "is outside the module's image"]),
    ("exception_directory_outside", A, directory(EXCEPTION, outside, 12),
     ["the exception directory", "is outside the module's image"]),
    ("relocation_directory_outside", A, directory(RELOCATION, outside),
     ["the relocation directory", "is outside the module's image"]),
    ("debug_directory_outside", A, directory(DEBUG, outside, 28),
     ["the debug directory", "is outside the module's image"]),
    ("tls_directory_outside", A, directory(TLS, outside, TLS_SIZE),
     ["the TLS directory", "is outside the module's image"]),
    ("load_config_directory_outside", A, directory(LOAD_CONFIG, outside, 72),
     ["the load configuration directory", "is outside the module's image"]),
    ("iat_directory_outside", I, directory(IAT, outside),
     ["the import address table directory", "is outside the module's image"]),
    ("delay_import_directory_outside", A, directory(DELAY_IMPORT, outside, 32),
     ["the delay import directory", "is outside the module's image"]),
    ("clr_directory_outside", A, directory(CLR, outside, 72),
     ["the CLR directory", "is outside the module's image"]),
    ("export_directory_in_the_headers", A, directory(EXPORT, 0x100),
     ["the export directory", "is in the module's headers, not in a section"]),
    ("export_directory_past_its_section", A, directory(EXPORT, lambda m: m.section_end(".edata") - 0x20),
     ["the export directory", "runs past the end of section .edata"]),
    ("import_directory_not_readable", A, characteristics(".idata", 0x40000000),
     ["the import directory", "in section .idata, which is not readable"]),
    ("certificates_past_the_file", A, directory(SECURITY, lambda m: len(m.data) - 8, 0x100),
     ["the certificate table", "runs past the end of the file"]),
    # The export directory's tables and names.
    ("export_name_outside", A, patch_word(lambda m: m.export(EXPORT_NAME), outside),
     ["the export directory's module name", "is outside the module's image"]),
    ("export_functions_outside", A, patch_word(lambda m: m.export(FUNCTIONS), outside),
     ["the export directory's function table", "is outside the module's image"]),
    ("export_names_outside", A, patch_word(lambda m: m.export(NAMES), outside),
     ["the export directory's name pointer table", "is outside the module's image"]),
    ("export_ordinals_outside", A, patch_word(lambda m: m.export(ORDINALS), outside),
     ["the export directory's ordinal table", "is outside the module's image"]),
    ("export_name_count_beyond_its_section", A, patch_word(lambda m: m.export(NAME_COUNT), 0x40000000),
     ["the export directory's name pointer table", "1073741824 entries", "section .edata"]),
    ("export_function_count_beyond_its_section", A, patch_word(lambda m: m.export(FUNCTION_COUNT), 0x40000000),
     ["the export directory's function table", "1073741824 entries", "section .edata"]),
    ("export_name_pointer_outside", A, patch_word(lambda m: m.name_rva("Linkage")[0], outside),
     ["export name 1", "is outside the module's image"]),
    ("export_name_without_end", A, lambda m: m.fill_to_section_end(m.last_string_end(".edata") - 1, ".edata"),
     ["export name 1", "is not a string ended within section .edata"]),
    ("export_ordinal_past_the_functions", A,
     lambda m: struct.pack_into("<H", m.data, m.offset(m.u32(m.export(ORDINALS))), 0x7FFF),
     ["export name 0 (\"ImportTable\")", "ordinal index 32767", "2 functions"]),
    ("export_function_outside", A, patch_word(lambda m: m.function_slot("Linkage"), outside),
     ["Linkage is not readable", "is outside the module's image"]),
    ("export_forwarded", A, patch_word(lambda m: m.function_slot("Linkage"), lambda m: m.u32(m.export(EXPORT_NAME))),
     ["export \"Linkage\" is forwarded to \"KVR_Q11.Asi.gau\""]),
    # Import descriptors and their thunks (the ignitor imports; the airspeed
    # gauge's table is only its end).
    ("import_dll_name_outside", I, patch_word(lambda m: m.descriptor("KERNEL32.dll", IMPORT_NAME), outside),
     ["import descriptor 1", "its DLL name", "is outside the module's image"]),
    ("import_lookup_table_outside", I, patch_word(lambda m: m.descriptor("KERNEL32.dll", IMPORT_LOOKUP), outside),
     ["import descriptor 1 (\"KERNEL32.dll\")", "its lookup table", "is outside the module's image"]),
    ("import_address_table_outside", I,
     patch_word(lambda m: m.descriptor("USER32.dll", IMPORT_ADDRESSES), outside),
     ["import descriptor 2 (\"USER32.dll\")", "its address table", "is outside the module's image"]),
    ("import_hint_name_outside", I, patch_word(hint_name("KERNEL32.dll"), outside),
     ["import descriptor 1 (\"KERNEL32.dll\")", "entry 0: its hint and name", "is outside the module's image"]),
    ("import_name_without_end", I, lambda m: m.fill_to_section_end(m.last_string_end(".idata") - 1, ".idata"),
     ["import descriptor 2: its DLL name", "is not a string ended within section .idata"]),
    ("import_descriptors_past_the_section", I, directory(IMPORT, lambda m: m.section_end(".idata") - 8, 20),
     ["the import directory", "runs past the end of section .idata"]),
    ("import_address_table_over_the_descriptors", I,
     patch_word(lambda m: m.descriptor("KERNEL32.dll", IMPORT_ADDRESSES), lambda m: m.directory(IMPORT)[0]),
     ["import descriptor 1 (\"KERNEL32.dll\"): its address table", "overlaps import descriptor 0",
      "which the loader reads"]),
    # The loader would call the imports it wrote there as TLS callbacks.
    ("import_address_table_over_the_tls_callback_list", I,
     both(zero_the_address_table("KERNEL32.dll"),
          lambda m: m.tls_at(in_the_image_va(m) + 8, m.base + m.u32(m.descriptor("KERNEL32.dll", IMPORT_ADDRESSES)))),
     ["import descriptor 1 (\"KERNEL32.dll\"): its address table", "overlaps the TLS directory's callback list",
      "which the loader reads"]),
    ("import_ordinal_not_exported", I, patch_word(lambda m: m.u32(m.descriptor("dsound.dll", IMPORT_LOOKUP)), 0x80007FFF),
     ["import descriptor 0 (\"dsound.dll\") entry 0: ordinal 32767 is not exported by dsound.dll"]),
    # A TLS directory: the loader writes the slot index and calls the callbacks.
    ("tls_index_outside", A, lambda m: m.tls_at(outside_va(m), 0),
     ["the TLS directory's index address", "is outside the module's image"]),
    ("tls_callbacks_outside", A, lambda m: m.tls_at(in_the_image_va(m) + 8, outside_va(m)),
     ["the TLS directory's callback list", "is outside the module's image"]),
    # The index the loader writes, written over what it reads.
    ("tls_index_on_its_callback_field", A, lambda m: m.tls_at(lambda m, at: m.base + at + 12, 0),
     ["the TLS directory's index address", "lies in the TLS directory: the loader writes the index there"]),
    ("tls_index_on_the_callback_list", A,
     lambda m: m.tls_at(lambda m, at: m.callback_list(), lambda m, at: m.callback_list()),
     ["the TLS directory's index address", "lies in the TLS directory's callback list"]),
    ("tls_index_on_an_import_descriptor", I, lambda m: m.tls_at(m.base + m.directory(IMPORT)[0], 0),
     ["the TLS directory's index address", "lies in import descriptor 0"]),
    ("tls_index_on_an_address_table", I,
     lambda m: m.tls_at(m.base + m.u32(m.descriptor("USER32.dll", IMPORT_ADDRESSES)), 0),
     ["the TLS directory's index address", "lies in import descriptor 2 (\"USER32.dll\")'s address table"]),
    # Relocation blocks, applied when the module cannot have its preferred base.
    ("relocation_block_past_the_directory", A, patch_word(lambda m: m.first_relocation_block() + 4, 0x10000),
     ["relocation block 0", "65536 bytes", "runs past the end of the relocation directory"]),
    ("relocation_block_too_short", A, patch_word(lambda m: m.first_relocation_block() + 4, 6),
     ["relocation block 0", "6 bytes", "shorter than its header"]),
    ("relocation_target_outside", A, patch_word(lambda m: m.first_relocation_block(), 0x7FFF0000),
     ["relocation block 0", "entry 0", "is outside the module's image"]),
    ("relocation_target_in_the_headers", A, patch_word(lambda m: m.first_relocation_block(), 0),
     ["relocation block 0", "entry 0: its target", "is in the module's headers, not in a section"]),
    ("relocation_target_twice", A,
     lambda m: m.set_relocation_entry(m.first_relocation_block(), 1, m.relocation_entry(m.first_relocation_block(), 0)),
     ["relocation block 0", "entry 1: its target", "is also the target of relocation block 0 entry 0",
      "the loader would move it twice"]),
    ("relocation_target_in_the_export_directory", A,
     both(patch_word(lambda m: m.first_relocation_block(), lambda m: m.directory(EXPORT)[0] & ~0xFFF),
          lambda m: m.set_relocation_entry(m.first_relocation_block(), 0, 0x3000 | (m.directory(EXPORT)[0] & 0xFFF))),
     ["relocation block 0", "entry 0: its target 0x10004000 lies in the export directory, which holds no address to move"]),
    ("relocation_target_in_the_import_tables", I,
     patch_word(lambda m: m.first_relocation_block(), lambda m: m.directory(IMPORT)[0]),
     ["relocation block 0", "entry 0: its target", "lies in import descriptor 0",
      "which the loader reads after relocating"]),
    # The section table.
    ("section_past_the_image", A, section_rva(".reloc", lambda m: m.size_of_image + 0x1000),
     ["section .reloc", "lies past the end of the image"]),
    # What the loader copies from the file: the headers over the first
    # section (the ignitor's zeroed data filled with file bytes), a section's
    # raw data over the next ones or from past the file's end.
    ("size_of_headers_0x100000", I, optional_word(SIZE_OF_HEADERS, 0x100000),
     ["its SizeOfHeaders 0x100000 reaches past the first section (.text at 0x1000)"]),
    ("size_of_headers_0xFFFFFFFF", I, optional_word(SIZE_OF_HEADERS, 0xFFFFFFFF),
     ["its SizeOfHeaders 0xFFFFFFFF reaches past the first section (.text at 0x1000)"]),
    ("text_raw_size_beyond_its_place", A, section_word(".text", RAW_SIZE, 0x10000),
     ["section .text: its SizeOfRawData 0x10000 is more than the section's place in the image (4096 bytes from 0x1000)",
      "the loader would copy the rest over what follows it"]),
    ("raw_data_past_the_file", A, section_word(".reloc", RAW_SIZE, 0x400),
     ["section .reloc: its SizeOfRawData 0x400 at file offset 0x1A200 runs past the end of the file (107520 bytes)"]),
    # What the host leaves to the loader, an alignment it cannot map: the
    # system's message, the file's name in it.
    ("section_alignment_odd", A, optional_word(SECTION_ALIGNMENT, 0x1001),
     ["LoadLibrary failed (error 193: ", "section_alignment_odd.gau"]),
    # The module's own code that the loader runs, called as every call into
    # a gauge is: its stack checked, and timed by the watchdog.
    ("dll_main_cdecl", A, lambda m: m.entry_point_at(CDECL_TRUE),
     ['module "dll_main_cdecl.gau": DllMain (process attach) left ESP 12 bytes low']),
    ("dll_main_never_returns", A, lambda m: m.entry_point_at(SPIN),
     ['module "dll_main_never_returns.gau": DllMain (process attach) has not returned after 1 s']),
    ("dll_main_never_returns_at_detach", A, lambda m: m.entry_point_at(SPIN_AT_DETACH),
     ['module "dll_main_never_returns_at_detach.gau": DllMain (process detach) has not returned after 1 s']),
    ("tls_callback_never_returns", A,
     lambda m: m.tls_at(in_the_image_va(m) + 8, lambda m, at: m.callback_list(m.code_at_text_end(SPIN))),
     ['module "tls_callback_never_returns.gau": TLS callback 0 (process attach) has not returned after 1 s']),
]


# What the host's own look-up of Linkage meets, and GetProcAddress would have
# met: an address it checks as a record once the loader has placed the
# image, and a forwarder, which GetProcAddress would have followed into
# another DLL.
STAGES = {"export_function_outside": "image", "export_forwarded": "image",
          # Wine loads a module whose import it cannot find, with a stub in
          # its place that faults when called; Windows does not.
          "import_ordinal_not_exported": "image",
          # The loader's own refusal.
          "section_alignment_odd": "loader",
          # What the loader runs of the module: it is loaded, and then refused.
          "dll_main_cdecl": "image",
          # Run with the watchdog at 1 s, the host ends with the line and
          # status 5 (the command line's tests): never in a test's own process.
          "dll_main_never_returns": "hangs", "dll_main_never_returns_at_detach": "hangs",
          "tls_callback_never_returns": "hangs"}


def write_case(outdir, lines, name, key, data, words):
    file_name = f"{name}.gau"
    with open(os.path.join(outdir, file_name), "wb") as f:
        f.write(data)
    for w in words:
        assert w and "\t" not in w and "|" not in w
    stage = STAGES.get(name, "file") if words else "loads"
    lines.append("\t".join([name, file_name, key, stage, "|".join(words)]))


def build(modules, outdir):
    os.makedirs(outdir, exist_ok=True)
    lines = []
    for name, key, change, words in CASES:
        m = Module(modules[key])
        before = bytes(m.data)
        change(m)
        assert bytes(m.data) != before, f"{name}: nothing changed"
        write_case(outdir, lines, name, key, m.data, words)
    with open(os.path.join(outdir, "cases.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    build({A: sys.argv[1], I: sys.argv[2]}, sys.argv[3])
