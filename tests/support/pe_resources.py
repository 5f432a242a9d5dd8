"""Reading a built module's resources for the resource tests (pefile based).

The bitmap reader here is written independently of tools/art, so a fault in
the generator's writer (row order, table layout) shows up as a test failure.
"""
import struct

import pefile


class Resource:
    def __init__(self, type_id, name, lang, sublang, codepage, data):
        self.type_id, self.name = type_id, name
        self.lang, self.sublang, self.codepage = lang, sublang, codepage
        self.data = data

    @property
    def language(self):
        return (self.sublang << 10) | self.lang


def load_resources(path):
    """Every resource of a PE file: one Resource per (type, name, language)."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return pe, found
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in rtype.directory.entries:
            name = str(entry.name) if entry.name is not None else entry.id
            for lang in entry.directory.entries:
                d = lang.data.struct
                data = pe.get_data(d.OffsetToData, d.Size)
                found.append(Resource(rtype.id, name, lang.data.lang, lang.data.sublang,
                                      d.CodePage, data))
    return pe, found


class Bitmap:
    """An 8-bit packed DIB: header fields, colour table, pixels[y][x] with y=0 the top row."""
    FIELDS = ("size", "width", "height", "planes", "bit_count", "compression",
              "size_image", "x_ppm", "y_ppm", "clr_used", "clr_important")

    def __init__(self, data):
        self.data = data
        self.header = dict(zip(self.FIELDS, struct.unpack_from("<IiiHHIIiiII", data, 0)))
        h = self.header
        self.width, self.height = h["width"], h["height"]
        table_at = h["size"]
        self.palette = [struct.unpack_from("<BBBB", data, table_at + 4 * i) for i in range(256)]
        self.rgb = [(r, g, b) for b, g, r, _ in self.palette]
        stride = (self.width + 3) // 4 * 4
        bits_at = table_at + 4 * 256
        self.bits = data[bits_at:]
        # Rows are stored bottom-up for a positive height.
        self.pixels = []
        for y in range(self.height):
            start = (self.height - 1 - y) * stride
            self.pixels.append(list(data[bits_at + start:bits_at + start + self.width]))

    def colour(self, x, y):
        return self.rgb[self.pixels[y][x]]

    def is_black(self, x, y):
        return self.colour(x, y) == (0, 0, 0)

    def used_entries(self):
        return {i for row in self.pixels for i in row}

    def enclosed_black(self):
        """Black pixels that no path of black pixels joins to the image border."""
        w, h = self.width, self.height
        seen = set()
        stack = [(x, y) for x in range(w) for y in (0, h - 1)] + \
                [(x, y) for y in range(h) for x in (0, w - 1)]
        stack = [p for p in stack if self.is_black(*p)]
        seen.update(stack)
        while stack:
            x, y = stack.pop()
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if 0 <= nx < w and 0 <= ny < h and (nx, ny) not in seen and self.is_black(nx, ny):
                    seen.add((nx, ny))
                    stack.append((nx, ny))
        return [(x, y) for y in range(h) for x in range(w)
                if self.is_black(x, y) and (x, y) not in seen]

