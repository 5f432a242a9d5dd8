"""Debian's headless Chromium through Selenium, for the live page tests: a
test case holding a live panel and a browser on it, and clicks on the page's
picture at a panel pixel, at any zoom."""
import os
import shutil
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 30  # seconds for anything the page should show


def browser(profile, *flags):
    chromium, driver = shutil.which("chromium"), shutil.which("chromedriver")
    if not chromium or not driver:
        raise RuntimeError("chromium and chromedriver must be on PATH (tools/install-deps.sh installs them)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1400,900", *flags):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(executable_path=driver), options=options)


class PageTest(unittest.TestCase):
    """A live panel (self.live, started by the test) and a browser on it (self.driver), both ended
    after each test whatever happened; a browser that does not start ends the panel too."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.live = self.driver = None

    def tearDown(self):
        if self.driver:
            self.driver.quit()
        if self.live:
            self.live.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def open_browser(self, *flags):
        try:
            self.driver = browser(os.path.join(self.tmp, "profile"), *flags)
        except Exception:
            self.live.kill()
            self.live = None
            raise

    def wait(self, what, condition):
        return WebDriverWait(self.driver, WAIT, poll_frequency=0.02).until(lambda d: condition(), what)


# Where panel pixel (X, Y) lies on the page's picture, scrolled into view
# first (the picture's box and the page alike): the viewport point, in whole
# CSS pixels as a mouse moves, nearest the pixel's centre that lies inside
# it, and the panel pixel under that point, which is (X, Y) unless the zoom
# shrinks pixels to less than a CSS pixel.
PIXEL_POINT = """
const [x, y] = arguments;
const canvas = document.getElementById('panel'), box = document.getElementById('viewport');
const s = canvas.getBoundingClientRect().width / canvas.width;
box.scrollLeft = Math.max(0, (x + 0.5) * s - box.clientWidth / 2);
box.scrollTop = Math.max(0, (y + 0.5) * s - box.clientHeight / 2);
let r = canvas.getBoundingClientRect();
window.scrollBy(0, Math.round(r.top + (y + 0.5) * s - innerHeight / 2));
r = canvas.getBoundingClientRect();
const point = (start, at) => {
  const centre = Math.round(start + (at + 0.5) * s);
  return Math.floor((centre - start) / s) === at ? centre : Math.ceil(start + at * s);
};
const px = point(r.left, x), py = point(r.top, y);
return [px, py, Math.floor((px - r.left) / s), Math.floor((py - r.top) / s)];
"""


def pixel_point(driver, x, y):
    """(viewport x, viewport y, panel x, panel y): where to point at panel pixel (x, y) now, and the panel
    pixel that point lies on."""
    return driver.execute_script(PIXEL_POINT, x, y)


def click_at(driver, x, y):
    """A left click at viewport point (x, y), as a mouse makes it."""
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        driver.execute_cdp_cmd("Input.dispatchMouseEvent",
                               {"type": kind, "x": x, "y": y, "button": "left", "buttons": 1, "clickCount": 1})


def point_at(driver, x, y):
    """The mouse moved to viewport point (x, y), no button down."""
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})


def click_panel_pixel(driver, x, y):
    """A click on the page's picture at panel pixel (x, y), whatever the zoom; the panel pixel it landed on."""
    vx, vy, px, py = pixel_point(driver, x, y)
    click_at(driver, vx, vy)
    return px, py
