"""The ignitor's previews, drawn and played by tools/preview.py into
dist/preview/: the rocker as loaded (OFF) and after one click (IGN), and the
click as Wine's DirectSound plays it."""

CLICK = ["--click", "28,47"]

PREVIEWS = [
    {"png": "ignitor_off.png", "steps": ["--update", "1"]},
    {"png": "ignitor_ign.png", "steps": CLICK + ["--update", "1"]},
    {"wav": "ignitor_click.wav", "steps": ["--wait", "300"] + CLICK + ["--wait", "300"]},
]
