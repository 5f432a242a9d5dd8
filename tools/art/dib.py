"""8-bit palette bitmaps in the packed-DIB form that bitmap resources hold."""
import struct

HEADER_SIZE = 40
FILE_HEADER_SIZE = 14


def row_stride(width):
    return (width + 3) & ~3


def packed_dib(width, height, pixels, palette, colours_used):
    """Header, 256-entry colour table and bottom-up rows.

    pixels: height rows of width palette indices, top row first.
    palette: 256 (r, g, b) tuples.
    colours_used: the value for both biClrUsed and biClrImportant
    (0 means "all 256" to readers, and some art relies on that spelling).
    """
    if len(palette) != 256:
        raise ValueError("colour table must have 256 entries")
    if len(pixels) != height or any(len(row) != width for row in pixels):
        raise ValueError("pixel rows do not match %dx%d" % (width, height))
    stride = row_stride(width)
    pad = bytes(stride - width)
    body = b"".join(bytes(row) + pad for row in reversed(pixels))
    header = struct.pack("<IiiHHIIiiII", HEADER_SIZE, width, height, 1, 8, 0,
                         len(body), 0, 0, colours_used, colours_used)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + body


def bmp_file(dib):
    """Wraps a packed DIB in a BITMAPFILEHEADER; the resource compiler strips it again."""
    clr_used = struct.unpack_from("<I", dib, 32)[0] or 256
    bits_offset = FILE_HEADER_SIZE + HEADER_SIZE + 4 * clr_used
    return struct.pack("<2sIHHI", b"BM", FILE_HEADER_SIZE + len(dib), 0, 0,
                       bits_offset) + dib


def parse_dib(dib):
    """Inverse of packed_dib, for checks: (fields dict, palette, top-down rows)."""
    names = ("size", "width", "height", "planes", "bit_count", "compression",
             "size_image", "x_ppm", "y_ppm", "clr_used", "clr_important")
    fields = dict(zip(names, struct.unpack_from("<IiiHHIIiiII", dib, 0)))
    table_at = fields["size"]
    palette = [(dib[table_at + 4 * i + 2], dib[table_at + 4 * i + 1], dib[table_at + 4 * i])
               for i in range(256)]
    w, h = fields["width"], fields["height"]
    stride = row_stride(w)
    bits = dib[table_at + 1024:]
    rows = [bits[(h - 1 - y) * stride:(h - 1 - y) * stride + w] for y in range(h)]
    return fields, palette, rows
