"""@NAME@'s previews, drawn by tools/preview.py into dist/preview/: the
needle at the low end of its scale, in the middle and at the high end, as
@NAME@.h declares them."""
import os

import gauge_header

_gauge = gauge_header.read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "@NAME@.h"))
_low, _high = _gauge["low"], _gauge["high"]

PREVIEWS = [{"png": "@NAME@_%s.png" % name, "steps": ["--set", "%d=%r" % (_gauge["var"], value), "--update", "1"]}
            for name, value in (("low", _low), ("middle", (_low + _high) / 2), ("high", _high))]
