#!/usr/bin/python3
"""The live page as the README shows it: the example panel served with its
variables named (examples/panel.scenario), the page in headless Chromium at
1024 and 1920 pixels wide with the inspector and the charts open, the white
needle moved a few times, the pump on and the rocker at IGN, and the pointer
on the rocker, each written as live_page_WIDTH.png. ./build.sh's previews run it
(tools/preview.py), and so does the page's test, with the page it has open.

usage: page_preview.py PATH/TO/panelhost EXAMPLES_DIR OUT_DIR"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from live_browser import browser, pixel_point, point_at  # noqa: E402
from live_client import LivePanel  # noqa: E402

WINDOWS = ((1024, 768), (1920, 1080))
ROCKER = (652, 312)  # the ignitor's click area in the example panel
WAIT = 30


def start(wrapper, examples, *extra):
    """The example panel served, its variables named by its scenario file."""
    return LivePanel(wrapper, "--scenario", os.path.join(examples, "panel.scenario"), *extra)


def until(what, holds, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while not holds():
        if time.monotonic() > deadline:
            raise RuntimeError("page preview: %s within %d s" % (what, seconds))
        time.sleep(0.05)


def stage(driver, live):
    """The page at work: a few seconds of values for the charts, the inspector
    open, the pointer on the rocker."""
    driver.execute_script("for (const id of ['inspect', 'charts']) { const b = document.getElementById(id);"
                          " if (!b.checked) b.click(); }")
    until("no picture", lambda: driver.execute_script(
        "return Number(document.getElementById('panel').dataset.frame) >= 1"))
    until("no boxes over the picture", lambda: driver.execute_script(
        "return document.querySelectorAll('#overlay .gauge-box').length > 0"))
    # The pump on, then the rocker to IGN unless it is there: the light on,
    # the key events coming.
    live.json("POST", "/named", {"name": "pump1_ok", "value": 1})
    named = lambda: {n["name"]: n.get("value") for n in live.state()["named"]}  # noqa: E731
    at = live.state()["updates"]
    until("no updates", lambda: live.state()["updates"] >= at + 2)
    if named()["ign1_light"] != 1:
        live.json("POST", "/click", {"x": ROCKER[0], "y": ROCKER[1]})
    until("the light is not on", lambda: named()["ign1_light"] == 1)
    for knots in (180, 240, 300, 250):
        live.json("POST", "/variable", {"id": 61, "value": knots})
        time.sleep(0.4)
    until("no chart points", lambda: driver.execute_script(
        "const s = window.liveCharts.get('variable 61'); return s && s.times.length > 5"))
    vx, vy, _, _ = pixel_point(driver, *ROCKER)
    point_at(driver, vx, vy)
    until("nothing said of the rocker", lambda: driver.execute_script(
        "return !!document.querySelector('#hover [data-what=click-area][data-gauge=gauge01]')"))
    driver.execute_script("window.scrollTo(0, 0)")
    time.sleep(0.3)


def screenshots(driver, live, out):
    """Each window size's picture of the page, into OUT_DIR; their paths."""
    written = []
    for width, height in WINDOWS:
        driver.set_window_size(width, height)
        driver.get("http://127.0.0.1:%d/" % live.port)
        stage(driver, live)
        path = os.path.join(out, "live_page_%d.png" % width)
        if not driver.save_screenshot(path):
            raise RuntimeError("page preview: cannot write " + path)
        written.append(path)
    return written


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    wrapper, examples, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    profile = tempfile.mkdtemp()
    live = start(wrapper, examples)
    driver = None
    try:
        driver = browser(profile)
        for path in screenshots(driver, live, out):
            print(path)
    finally:
        if driver:
            driver.quit()
        live.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
