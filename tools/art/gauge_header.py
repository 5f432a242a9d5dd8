"""What a gauge's C++ header declares for its art.py to follow: every
`constexpr` constant named in capitals, so that the art draws each piece
where the records place it. A constant's value must be written plainly:

  inline constexpr int PLATE_WIDTH = 80, PLATE_HEIGHT = 96;   -> 80, 96
  inline constexpr PanelPoint SWITCH_AT = {8, 24};            -> (8, 24)
  inline constexpr char SWITCH_VAR[] = "fuel_on";             -> "fuel_on"
  inline constexpr NeedleSweep NEEDLE_SCALE = {               -> {"centre": (100, 100),
      .centre = {100, 100}, .low = 0, ...};                        "low": 0, ...}

Numbers are decimal (an integer or a float) or hexadecimal integers; a
record's fields are named (.field = value), a pair's are not. A constant
worked out from others (`= PLATE_WIDTH + 1`) is the compiler's and is not
read; art.py asking for one fails naming it."""
import re

DECLARATION = re.compile(r"\bconstexpr\s+[^;=]*?\b([A-Z][A-Z0-9_]*)\s*(?:\[\s*\])?\s*=\s*([^;]*);", re.S)
NUMBER = re.compile(r"-?(?:0[xX][0-9a-fA-F]+|[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?|\.[0-9]+(?:[eE][-+]?[0-9]+)?)$")


class Header(dict):
    """The constants read, by name; asking for one not written plainly in the
    header ends the run with a line naming it and the header."""

    def __init__(self, path, values):
        super().__init__(values)
        self.path = path

    def __missing__(self, name):
        raise SystemExit("%s: no constexpr %s = <a plain value>;" % (self.path, name))


def _split(text):
    """Top-level comma-separated parts of text (commas inside braces stay)."""
    parts, depth, start = [], 0, 0
    in_string = False
    for i, c in enumerate(text):
        if in_string:
            in_string = c != '"' or text[i - 1] == "\\"
        elif c == '"':
            in_string = True
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


def _value(text):
    """A plain value, or None where the text is not one."""
    if NUMBER.match(text):
        if re.match(r"-?0[xX]", text):
            return int(text, 16)
        return float(text) if re.search(r"[.eE]", text) else int(text)
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"' and '"' not in text[1:-1]:
        return text[1:-1]
    if text.startswith("{") and text.endswith("}"):
        parts = _split(text[1:-1])
        if parts and all(p.startswith(".") for p in parts):
            fields = {}
            for p in parts:
                m = re.match(r"\.([a-z_][a-z0-9_]*)\s*=\s*(.*)$", p, re.S)
                v = _value(m.group(2).strip()) if m else None
                if v is None:
                    return None
                fields[m.group(1)] = v
            return fields
        values = [_value(p) for p in parts]
        return None if None in values else tuple(values)
    return None


def read_text(text, path="header"):
    """The constants of a header's text, comments left out (see the module's doc)."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
    found = {}
    for m in DECLARATION.finditer(text):
        # The first declarator is the match's; more may follow, comma-separated.
        declarators = _split("%s = %s" % (m.group(1), m.group(2)))
        for d in declarators:
            name, eq, value = d.partition("=")
            name = name.strip().removesuffix("[]").strip()
            v = _value(value.strip()) if eq else None
            if v is not None and re.match(r"[A-Z][A-Z0-9_]*$", name):
                found[name] = v
    return Header(path, found)


def read(path):
    """The constants of the header at `path`: a Header (a dict by name)."""
    with open(path) as f:
        return read_text(f.read(), path)
