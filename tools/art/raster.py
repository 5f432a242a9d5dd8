"""Supersampled drawing: shapes are drawn large in Pillow's "L" mode and box-filtered down."""
import io
import math

from PIL import Image, ImageDraw, ImageFont

SCALE = 8
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def font(name, size):
    return ImageFont.truetype("%s/%s" % (FONT_DIR, name), round(size * SCALE))


class Canvas:
    """Coverage canvas in pixel units: (0, 0) is the top-left corner of pixel (0, 0)."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.image = Image.new("L", (width * SCALE, height * SCALE), 0)
        self.draw = ImageDraw.Draw(self.image)

    def polygon(self, points, level=255):
        self.draw.polygon([(x * SCALE, y * SCALE) for x, y in points], fill=level)

    def circle(self, cx, cy, r, level=255):
        self.draw.ellipse([(cx - r) * SCALE, (cy - r) * SCALE,
                           (cx + r) * SCALE, (cy + r) * SCALE], fill=level)

    def text(self, cx, cy, string, fnt, level=255):
        """Centres the string's ink box on (cx, cy)."""
        left, top, right, bottom = self.draw.textbbox((0, 0), string, font=fnt)
        x = cx * SCALE - (left + right) / 2
        y = cy * SCALE - (top + bottom) / 2
        self.draw.text((round(x), round(y)), string, font=fnt, fill=level)

    def text_size(self, string, fnt):
        left, top, right, bottom = self.draw.textbbox((0, 0), string, font=fnt)
        return (right - left) / SCALE, (bottom - top) / SCALE

    def rotated_text(self, cx, cy, string, fnt, degrees, level=255):
        """The string centred on (cx, cy), turned anticlockwise by degrees."""
        w, h = self.draw.textbbox((0, 0), string, font=fnt)[2:]
        pad = max(w, h)
        tile = Image.new("L", (w + 2 * pad, h + 2 * pad), 0)
        tdraw = ImageDraw.Draw(tile)
        left, top, right, bottom = tdraw.textbbox((0, 0), string, font=fnt)
        tdraw.text((tile.width / 2 - (left + right) / 2, tile.height / 2 - (top + bottom) / 2),
                   string, font=fnt, fill=level)
        tile = tile.rotate(degrees, resample=Image.BICUBIC)
        at = (round(cx * SCALE - tile.width / 2), round(cy * SCALE - tile.height / 2))
        self.image.paste(Image.new("L", tile.size, level), at, tile)

    def coverage(self):
        """Rows of 0..255 values, one per pixel: the box-filtered average."""
        small = self.image.reduce(SCALE)
        data = small.tobytes()
        w = self.width
        return [list(data[y * w:(y + 1) * w]) for y in range(self.height)]


def bar(x0, y0, x1, y1, width):
    """Corners of a straight bar of the given width from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def bmp(picture):
    """A Pillow picture as the bytes of a BMP file, as Pillow writes it."""
    out = io.BytesIO()
    picture.save(out, "BMP")
    return out.getvalue()
