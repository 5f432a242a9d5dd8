#!/usr/bin/python3
"""The live page in a real browser (Debian's headless Chromium through
Selenium) on the example panel, run with Wine's sound going into a WAVE file:
the picture at 1:1 panel pixels and the same as the host's; the airspeed
slider moved, and the needle moves in the picture and nowhere else; the pump
switched on from the named variables; the rocker clicked in the picture
twice, and it flips, "ign1_light" changes on the page and the key event
arrives, each click's frame coming as the rectangle it changed, painted in
place, so that the page shows the host's picture pixel for pixel; the click-to-picture time from the browser's own clock; a clean
quit, after which the runner (tests/support/run_recorded.sh) checks that the
recording holds both clicks.

usage: live_page_test.py PATH/TO/panelhost EXAMPLES_DIR PUMP_PANEL_DIR DIST_DIR"""
import base64
import io
import os
import sys
import time
import unittest

from PIL import Image, ImageChops
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from live_browser import PageTest, click_panel_pixel  # noqa: E402
from live_client import LivePanel, rect_of  # noqa: E402

ARGS = None
ROCKER = (652, 312)  # the ignitor's click area in the example panel
IGNITOR_KEY_EVENT = 0x101BF


class LivePage(PageTest):
    def setUp(self):
        super().setUp()
        wrapper, examples, pump, dist = ARGS
        self.live = LivePanel(wrapper, "--panel", os.path.join(examples, "panel.cfg"), "--gauges", pump,
                              "--gauges", dist, "--set", "1=1", "--set", "61=250")
        self.open_browser()

    def picture(self):
        """The canvas as the page drew it, and the frame number it shows."""
        number, url = self.driver.execute_script(
            "const c = document.getElementById('panel'); return [Number(c.dataset.frame), c.toDataURL('image/png')];")
        return number, Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGBA")

    def changed(self, before, rect):
        """Pixels in rect (x, y, w, h) that differ between two pictures."""
        x, y, w, h = rect
        diff = ImageChops.difference(before.crop((x, y, x + w, y + h)), self.picture()[1].crop((x, y, x + w, y + h)))
        return sum(1 for p in diff.getdata() if p != (0, 0, 0, 0))

    def shown_as_rectangle(self):
        """Whether the latest frame the page painted came as a rectangle; a page's first comes whole."""
        return self.driver.execute_script("return document.getElementById('panel').dataset.rect !== '';")

    def shows_the_host_picture(self):
        """The canvas against GET /panel.png, once the two show the same frame."""
        for _ in range(50):
            number, shown = self.picture()
            status, _, png = self.live.request("GET", "/panel.png")
            if self.live.frame()[0] == number:
                return status == 200 and shown.tobytes() == Image.open(io.BytesIO(png)).convert("RGBA").tobytes()
            time.sleep(0.05)
        return False

    # Read in one script: the page makes its rows again as the state comes.
    def shown_named(self, name):
        return self.driver.execute_script(
            "const f = document.querySelector(`tr[data-name='${arguments[0]}'] input.value`);"
            "return f ? f.value : null;", name)

    def key_event_count(self, event):
        return self.driver.execute_script(
            "const c = document.querySelector(`tr[data-event='${arguments[0]}'] .count`);"
            "return c ? Number(c.textContent) : 0;", event)

    def click_picture(self, x, y):
        click_panel_pixel(self.driver, x, y)

    def test_the_page_moves_the_needle_and_clicks_the_rocker(self):
        d = self.driver
        d.get("http://127.0.0.1:%d/" % self.live.port)
        self.wait("no picture", lambda: self.picture()[0] >= 1)
        Select(d.find_element(By.ID, "zoom")).select_by_value("1")
        self.assertFalse(self.shown_as_rectangle(), "the page's first frame came as a rectangle")
        self.wait("no variable rows", lambda: len(d.find_elements(By.CSS_SELECTOR, "#variables tbody tr")) == 3)
        state = self.live.state()
        airspeed, rocker, pump = (rect_of(state, k) for k in ("gauge00", "gauge01", "gauge02"))

        # At 100%, one element, 1:1: as many CSS pixels as the panel has pixels.
        box = d.execute_script("const r = document.getElementById('panel').getBoundingClientRect();"
                               "return [r.width, r.height, devicePixelRatio];")
        self.assertEqual(box, [816, 624, 1])
        self.assertEqual([r.get_attribute("data-id") for r in d.find_elements(By.CSS_SELECTOR, "#variables tbody tr")],
                         ["1", "61", "63"])
        self.assertEqual(sorted(r.get_attribute("data-name") for r in d.find_elements(By.CSS_SELECTOR, "#named tbody tr")),
                         ["ign1_light", "pump1_ok"])
        # What the page shows is the host's picture, pixel for pixel.
        number, shown = self.picture()
        status, headers, png = self.live.request("GET", "/panel.png")
        self.assertEqual((status, self.live.frame()[0]), (200, number))
        self.assertEqual(shown.tobytes(), Image.open(io.BytesIO(png)).convert("RGBA").tobytes())

        # The airspeed slider (0 to 650 knots, from the needle's calibration)
        # clicked three quarters along its track.
        slider = d.find_element(By.CSS_SELECTOR, 'tr[data-id="61"] input.slider')
        self.assertEqual((slider.get_attribute("min"), slider.get_attribute("max")), ("0", "650"))
        at_250 = self.picture()[1]
        ActionChains(d).move_to_element_with_offset(slider, slider.size["width"] // 4, 0).click().perform()
        moved_to = float(self.wait("the slider did not move", lambda: float(slider.get_attribute("value")) > 400 and
                                   slider.get_attribute("value")))
        self.wait("the host did not get the slider's value",
                  lambda: {v["id"]: v["value"] for v in self.live.state()["variables"]}[61] == moved_to)
        self.wait("the needle did not move in the picture", lambda: self.changed(at_250, airspeed) > 1000)
        self.assertEqual(self.changed(at_250, rocker), 0)
        self.assertEqual(self.changed(at_250, pump), 0)
        print("airspeed slider at %.1f knots: %d pixels of the airspeed gauge changed" %
              (moved_to, self.changed(at_250, airspeed)))

        # The pump on from the named variables, then the rocker clicked twice.
        field = d.find_element(By.CSS_SELECTOR, 'tr[data-name="pump1_ok"] input.value')
        field.clear()
        field.send_keys("1", Keys.TAB)
        self.wait("pump1_ok not written", lambda: {n["name"]: n["value"] for n in self.live.state()["named"]}
                  ["pump1_ok"] == 1)
        self.assertEqual(self.shown_named("ign1_light"), "0")
        off = self.picture()[1]
        latencies = []
        for click, light in ((1, "1"), (2, "0")):
            self.click_picture(*ROCKER)
            self.wait("click %d not drawn" % click, lambda: d.execute_script(
                "return window.liveClicks.length == %d && window.liveClicks[%d].shown !== undefined" %
                (click, click - 1)))
            entry = d.execute_script("return window.liveClicks[%d]" % (click - 1))
            self.assertEqual((entry["x"], entry["y"], entry["reply"]["gauge"]), (*ROCKER, "gauge01"))
            latencies.append(entry["shown"] - entry["sent"])
            self.wait("ign1_light not %s on the page" % light, lambda: self.shown_named("ign1_light") == light)
            if click == 1:
                self.assertGreater(self.changed(off, rocker), 100, "the rocker did not flip")
                self.wait("no key event", lambda: self.key_event_count(IGNITOR_KEY_EVENT) > 0)
            else:
                self.wait("the rocker did not flip back", lambda: self.changed(off, rocker) == 0)
            # The click's frame came as the rectangle it changed (the rocker,
            # and the pump gauge's light after it at the next update), painted
            # in place: the page shows the host's picture, pixel for pixel.
            self.assertEqual(self.shown_as_rectangle(), True, "the frame after the click came whole")
            self.assertEqual(self.shows_the_host_picture(), True)
            time.sleep(0.4)  # the clicks apart in the recording
        counted = self.key_event_count(IGNITOR_KEY_EVENT)
        self.assertEqual(self.live.state()["key_events"][0]["count"], counted)
        for n, ms in enumerate(latencies, 1):
            print("click %d to its picture in the page: %.1f ms (performance.now(), click sent to canvas drawn)" % (n, ms))

        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        d.quit()
        self.driver = None
        # The gauges killed, so the sound device is closed and the recording whole.
        self.assertEqual(self.live.quit(), 0, self.live.errors())


if __name__ == "__main__":
    ARGS = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main(verbosity=2)
