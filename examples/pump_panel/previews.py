"""The example panel this gauge belongs to, drawn by tools/preview.py into
dist/preview/panel.png: 250 and 200 knots with the power on, the rocker
clicked to IGN and the pump on, so the ignition light is lit."""

PREVIEWS = [
    {"png": "panel.png", "panel": "examples/panel.cfg", "gauges": ["dist/examples"],
     "steps": ["--set", "1=1", "--set", "61=250", "--set", "63=25600", "--click", "652,312", "--click", "723,317",
               "--update", "2"]},
]
