"""The airspeed gauge's previews, drawn by tools/preview.py into dist/preview/:
at five speeds with the power on (white needle on variable 61 in knots, red on
63 in 128ths of a knot, at four fifths of the white's speed), with the power
off (the OFF flag), and both needles sweeping the scale and back before the
power goes and the flag drops."""


def at(knots, red_knots128, power=1):
    return ["--set", "1=%d" % power, "--set", "61=%d" % knots, "--set", "63=%d" % red_knots128, "--update", "1"]


STEP = 25      # knots a frame
LAG = 75       # the red needle trails the white by this much
FRAME_MS = 60
HOLD_MS = 900


def sweep():
    """(steps, milliseconds) for each frame: the white needle up the scale with
    the red behind it, both back down, then the power off."""
    frames = []
    up = list(range(0, 651, STEP))
    for w in up:
        frames.append((w, max(0, w - LAG), 1, FRAME_MS))
    for r in range(650 - LAG + STEP, 651, STEP):
        frames.append((650, r, 1, FRAME_MS))
    frames[-1] = frames[-1][:3] + (HOLD_MS,)
    for w in reversed(up):
        frames.append((w, min(650, w + LAG), 1, FRAME_MS))
    for r in range(LAG - STEP, -1, -STEP):
        frames.append((0, r, 1, FRAME_MS))
    frames.append((0, 0, 1, HOLD_MS))
    frames.append((0, 0, 0, HOLD_MS * 2))  # power gone: the flag drops
    return [(at(white, red * 128, power), ms) for white, red, power, ms in frames]


PREVIEWS = [{"png": "airspeed_%dkt.png" % knots, "steps": at(knots, knots * 128 * 4 // 5)}
            for knots in (0, 120, 250, 400, 650)]
PREVIEWS += [
    {"png": "airspeed_off_flag.png", "steps": at(0, 0, power=0)},
    # Over examples/panel.cfg's background colour.
    {"gif": "airspeed_sweep.gif", "frames": sweep(), "background": (58, 62, 70)},
]
