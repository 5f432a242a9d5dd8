#!/usr/bin/python3
"""pe_rsrc_codepage.py FILE CODEPAGE: sets the code page of every resource data entry.

GNU windres/ld always leave IMAGE_RESOURCE_DATA_ENTRY.CodePage at 0.  This
rewrites the field in place, then refreshes the PE checksum if the file has
one, so running it again changes nothing.
"""
import struct
import sys

RESOURCE_DIRECTORY = 2


class PeError(Exception):
    pass


def _sections(pe):
    if pe[:2] != b"MZ":
        raise PeError("not an MZ executable")
    nt = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[nt:nt + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    count = struct.unpack_from("<H", pe, nt + 6)[0]
    opt_size = struct.unpack_from("<H", pe, nt + 20)[0]
    opt = nt + 24
    magic = struct.unpack_from("<H", pe, opt)[0]
    if magic == 0x10B:
        dirs = opt + 96
    elif magic == 0x20B:
        dirs = opt + 112
    else:
        raise PeError("unknown optional header magic 0x%x" % magic)
    table = opt + opt_size
    sections = [struct.unpack_from("<IIII", pe, table + 40 * i + 8) for i in range(count)]
    return opt, dirs, sections


def _file_offset(sections, rva):
    for vsize, vaddr, raw_size, raw_ptr in sections:
        if vaddr <= rva < vaddr + max(vsize, raw_size):
            return raw_ptr + rva - vaddr
    raise PeError("RVA 0x%x lies in no section" % rva)


def data_entries(pe):
    """File offsets of every IMAGE_RESOURCE_DATA_ENTRY, in directory order."""
    _opt, dirs, sections = _sections(pe)
    rva, size = struct.unpack_from("<II", pe, dirs + 8 * RESOURCE_DIRECTORY)
    if not rva or not size:
        return []
    base = _file_offset(sections, rva)
    found = []

    def walk(offset, depth):
        if depth > 3:
            raise PeError("resource directory nested too deep")
        named, ids = struct.unpack_from("<HH", pe, base + offset + 12)
        for i in range(named + ids):
            _name, target = struct.unpack_from("<II", pe, base + offset + 16 + 8 * i)
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, depth + 1)
            else:
                found.append(base + target)

    walk(0, 1)
    return found


def pe_checksum(pe, checksum_at):
    total = 0
    data = pe + b"\0" * (len(pe) & 1)
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    # The stored checksum's two words count as zero.
    for (word,) in struct.iter_unpack("<H", pe[checksum_at:checksum_at + 4]):
        total -= word
        if total < 0:
            total += 0xFFFF
    total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(pe)


def set_codepage(pe, codepage):
    pe = bytearray(pe)
    for entry in data_entries(pe):
        struct.pack_into("<I", pe, entry + 8, codepage)
    opt = _sections(pe)[0]
    checksum_at = opt + 64
    if struct.unpack_from("<I", pe, checksum_at)[0]:
        struct.pack_into("<I", pe, checksum_at, 0)
        struct.pack_into("<I", pe, checksum_at, pe_checksum(bytes(pe), checksum_at))
    return bytes(pe)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    path, codepage = argv[1], int(argv[2], 0)
    with open(path, "rb") as f:
        pe = f.read()
    try:
        patched = set_codepage(pe, codepage)
    except (PeError, struct.error) as e:
        sys.exit("%s: %s" % (path, e))
    if not data_entries(patched):
        sys.exit("%s: no resources" % path)
    if patched != pe:
        with open(path, "wb") as f:
            f.write(patched)


if __name__ == "__main__":
    main(sys.argv)
