#!/usr/bin/python3
"""The live page as a workbench, in headless Chromium on the example panel
with its variables named (examples/panel.scenario): at 800, 1024, 1366 and
1920 pixels wide nothing runs past the window's right edge and every control
is in view and takes a click; at each zoom a click on the picture lands on
the panel pixel under the pointer, the rocker's; the inspector draws the
rocker's click area where its mouse list puts it and names what lies under
the pointer, and its list of service calls holds still when asked; the
charts fill as values change, a key event's rate among them; pause holds the
update count and a step adds one; a click that changes nothing says so
rather than timing a frame drawn before it; at 100 updates a second the page
draws every frame and its memory stays as it was. The screenshots at 1024
and 1920 pixels for dist/preview/ and the README are made here too.

usage: workbench_page_test.py PATH/TO/panelhost EXAMPLES_DIR PREVIEW_DIR"""
import os
import shutil
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import page_preview  # noqa: E402
from live_browser import PageTest, browser, click_panel_pixel, pixel_point, point_at  # noqa: E402
from live_client import rect_of  # noqa: E402

ARGS = None
ROCKER = (652, 312)
# The ignitor's mouse list: one click area over its whole 56 x 94 face, with cursor 5.
ROCKER_AREA = (0, 0, 56, 94)
WIDTHS = (800, 1024, 1366, 1920)
BESIDE_FROM = 1000  # window widths from which the side panel stands beside the picture
WAIT = 30

# Every control of the page, as a script finds it: its place on the page,
# whether it is enabled, and what a click at its centre reaches.
CONTROLS = """
const out = [];
for (const e of document.querySelectorAll('button, select, input')) {
  if (e.closest('[hidden]')) { out.push({id: e.id || e.className, hidden: true}); continue; }
  e.scrollIntoView({block: 'center', inline: 'nearest'});
  const r = e.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  out.push({id: e.id || e.closest('tr')?.dataset.id || e.closest('tr')?.dataset.name || e.className,
            left: r.left, right: r.right, width: r.width, height: r.height, disabled: e.disabled,
            reached: hit === e || e.contains(hit) || (hit && hit.closest('label') === e.closest('label') &&
                     e.closest('label') !== null)});
}
window.scrollTo(0, 0);
return out;
"""


class Workbench(PageTest):
    def setUp(self):
        super().setUp()
        wrapper, examples, _ = ARGS
        self.live = page_preview.start(wrapper, examples, "--record", os.path.join(self.tmp, "session.scenario"))
        self.open_browser()

    def tearDown(self):
        errors = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"] if self.driver else []
        super().tearDown()
        self.assertEqual(errors, [])

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open_page(self, width, height=768):
        self.driver.set_window_size(width, height)
        self.driver.get("http://127.0.0.1:%d/" % self.live.port)
        self.wait("no picture", lambda: self.js("return Number(document.getElementById('panel').dataset.frame) >= 1"))
        self.wait("no variable rows", lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#variables tbody tr")) == 3)

    def zoom(self, value):
        Select(self.driver.find_element(By.ID, "zoom")).select_by_value(value)

    def scale(self):
        """CSS pixels a panel pixel, as the picture is shown."""
        return self.js("const c = document.getElementById('panel'); return c.getBoundingClientRect().width / c.width;")

    def updates(self):
        return self.live.state()["updates"]

    def last_click(self, count):
        self.wait("click %d not answered" % count, lambda: self.js(
            "return window.liveClicks.length >= %d && window.liveClicks[%d].replied !== undefined" % (count, count - 1)))
        return self.js("return window.liveClicks[%d]" % (count - 1))

    def test_each_width_fits_and_every_control_is_reachable(self):
        for width in WIDTHS:
            with self.subTest(width=width):
                self.open_page(width)
                self.js("document.getElementById('inspect').click(); document.getElementById('charts').click();")
                self.wait("no calls listed", lambda: self.js("return !!document.querySelector('#calls [data-gauge]')"))
                self.assertLessEqual(self.js("return document.documentElement.scrollWidth"),
                                     self.js("return innerWidth"))
                controls = self.js(CONTROLS)
                shown = [c for c in controls if not c.get("hidden")]
                # Pause, step, resume, zoom, inspector, charts, sound, snapshot, hold the calls; a slider and
                # a field for each host variable; a field for each named variable.
                self.assertEqual(len(shown), 9 + 3 * 2 + 2, controls)
                for c in shown:
                    self.assertTrue(c["width"] > 0 and c["height"] > 0, c)
                    self.assertGreaterEqual(c["left"], 0, c)
                    self.assertLessEqual(c["right"], width, c)
                    self.assertTrue(c["reached"], c)
                # Only Resume waits for a pause; the recording makes Snapshot usable.
                self.assertEqual([c["id"] for c in shown if c["disabled"]], ["resume"])
                picture = self.js("return document.querySelector('.picture').getBoundingClientRect().toJSON()")
                aside = self.js("return document.querySelector('aside').getBoundingClientRect().toJSON()")
                if width < BESIDE_FROM:
                    self.assertGreaterEqual(aside["top"], picture["bottom"], "the side panel is not below the picture")
                else:
                    self.assertGreaterEqual(aside["left"], picture["right"], "the side panel is not beside the picture")
                # Fit: the whole picture in the window, never enlarged.
                box = self.js("return document.getElementById('panel').getBoundingClientRect().toJSON()")
                self.assertLessEqual(box["right"], width)
                self.assertLessEqual(self.scale(), 1)
                # A field in use: the value typed reaches the host as typed.
                field = self.driver.find_element(By.CSS_SELECTOR, 'tr[data-id="63"] input.value')
                self.js("arguments[0].scrollIntoView({block: 'center'})", field)
                field.click()  # in it, as a person types: the page no longer writes the host's value there
                field.send_keys(Keys.CONTROL, "a")
                field.send_keys("12345.678\n")
                self.wait("the typed value did not reach the host", lambda: {
                    v["id"]: v["value"] for v in self.live.state()["variables"]}[63] == 12345.678)

    def test_the_picture_stays_put_as_the_status_counts_grow(self):
        # The status line is rewritten at every poll; were its width to follow
        # its counts, the header would wrap anew as they grow and the picture
        # move under the pointer between a look and a click.
        texts = ["18 updates a second, update 9, frame 9", "18 updates a second, update 99999, frame 99999",
                 "18 updates a second, update 9999999, frame 9999999", "paused, update 9999999, frame 9999999"]
        for width in WIDTHS:
            with self.subTest(width=width):
                self.open_page(width)
                tops = self.js("""
                    const status = document.getElementById('status'), canvas = document.getElementById('panel');
                    const before = status.textContent, tops = [];
                    for (const t of arguments[0]) {
                      status.textContent = t;
                      tops.push(canvas.getBoundingClientRect().top);
                    }
                    status.textContent = before;
                    return tops;""", texts)
                self.assertEqual(len(set(tops)), 1, list(zip(texts, tops)))

    def test_each_zoom_clicks_the_panel_pixel_under_the_pointer(self):
        self.open_page(1366)
        state = self.live.state()
        x0, y0, w, h = rect_of(state, "gauge01")
        width, height = state["window"]["width"], state["window"]["height"]
        clicks = 0
        for zoom, css_width in (("fit", None), ("0.5", width / 2), ("1", width), ("2", width * 2)):
            with self.subTest(zoom=zoom):
                self.zoom(zoom)
                if css_width is not None:
                    self.assertAlmostEqual(self.scale() * width, css_width)
                landed = click_panel_pixel(self.driver, *ROCKER)
                clicks += 1
                reply = self.last_click(clicks)["reply"]
                self.assertEqual((reply["x"], reply["y"]), tuple(landed))
                self.assertEqual((reply["gauge"], reply["gauge_x"], reply["gauge_y"]),
                                 ("gauge01", landed[0] - x0, landed[1] - y0))
                if zoom in ("1", "2"):
                    self.assertEqual(tuple(landed), ROCKER, "at %s%% a panel pixel is a whole screen pixel" % zoom)
                # Enlarged, each panel pixel a square of screen pixels, not a blur.
                rendering = self.js("return getComputedStyle(document.getElementById('panel')).imageRendering")
                self.assertEqual(rendering, "pixelated" if zoom == "2" else "auto")
                # However large the picture, the page itself never runs wider than the window.
                self.assertLessEqual(self.js("return document.documentElement.scrollWidth"),
                                     self.js("return innerWidth"))
                # Timed from the click to the frame that shows it.
                self.wait("the click's frame not drawn", lambda: self.js(
                    "return window.liveClicks[%d].shown !== undefined" % (clicks - 1)))
                entry = self.js("return window.liveClicks[%d]" % (clicks - 1))
                self.assertGreaterEqual(entry["shown"], entry["sent"])
        # At 100%, pixel for pixel the host's picture: the canvas is the window's size in CSS pixels.
        self.zoom("1")
        self.assertEqual(self.js("const r = document.getElementById('panel').getBoundingClientRect();"
                                 "return [r.width, r.height];"), [width, height])
        # A click that changes nothing (the airspeed gauge has no click area)
        # is never timed against a frame drawn before it.
        time.sleep(1)
        click_panel_pixel(self.driver, 200, 200)
        entry = self.last_click(clicks + 1)
        self.assertEqual((entry["reply"]["gauge"], entry["reply"]["changed"]), (None, False))
        report = self.driver.find_element(By.ID, "last-click").text
        self.assertIn("the picture did not change", report)
        self.assertNotRegex(report, r"-\d")

    def test_the_inspector_draws_the_click_areas_and_names_what_is_under_the_pointer(self):
        self.open_page(1366)
        state = self.live.state()
        rocker = rect_of(state, "gauge01")
        for zoom in ("1", "2"):
            with self.subTest(zoom=zoom):
                self.zoom(zoom)
                if not self.driver.find_element(By.ID, "inspect").is_selected():
                    self.driver.find_element(By.ID, "inspect").click()
                    # Drawn as it opens, not at the next of its later looks.
                    WebDriverWait(self.driver, 3, poll_frequency=0.02).until(lambda d: self.js(
                        "return !!document.querySelector('#overlay .click-area[data-gauge=gauge01]')"),
                        "the click areas not drawn as the inspector opened")
                s = self.scale()
                # The drawn boxes, in panel pixels from the picture's corner.
                drawn = self.js("""
                    const c = document.getElementById('panel').getBoundingClientRect(), s = arguments[0];
                    const box = (e) => { const r = e.getBoundingClientRect();
                      return [(r.left - c.left) / s, (r.top - c.top) / s, r.width / s, r.height / s]; };
                    return {area: box(document.querySelector('#overlay .click-area[data-gauge=gauge01]')),
                            gauges: [...document.querySelectorAll('#overlay .gauge-box')].map(
                              (e) => [e.dataset.gauge, e.textContent, ...box(e)])};""", s)
                want = (rocker[0] + ROCKER_AREA[0], rocker[1] + ROCKER_AREA[1], ROCKER_AREA[2], ROCKER_AREA[3])
                for got, expected in zip(drawn["area"], want):
                    self.assertAlmostEqual(got, expected, delta=0.01)
                for key, label, *box in drawn["gauges"]:
                    g = next(g for g in state["gauges"] if g["key"] == key)
                    self.assertEqual(label, "%s %s" % (key, g["name"]))
                    for got, expected in zip(box, rect_of(state, key)):
                        self.assertAlmostEqual(got, expected, delta=0.01)
                self.assertEqual(len(drawn["gauges"]), 3)

                # The pointer on the rocker: its gauge, its face, its click area and the cursor it asks for.
                vx, vy, px, py = pixel_point(self.driver, *ROCKER)
                point_at(self.driver, vx, vy)
                self.wait("nothing said of the rocker", lambda: self.js(
                    "return !!document.querySelector('#hover [data-what=click-area][data-gauge=gauge01]')"))
                lines = self.js("return [...document.querySelectorAll('#hover p')].map((p) => p.textContent)")
                self.assertTrue(lines[0].startswith('652,312: gauge01 "WZT Jet Engine 1 Ignitor", its pixel 28,47'),
                                lines)
                self.assertTrue(lines[1].startswith("static image, bitmap "), lines)
                self.assertEqual(lines[2], "click area 1 of gauge01 (0,0 56\u00d794): cursor 5 (pointer)")
                self.assertEqual(self.js("return document.getElementById('panel').style.cursor"), "pointer")

        # The white needle (host variable 61 at 250 knots): a pixel of it, as
        # the host says, named on the page with its variable and value.
        needle = next(e for e in self.live.json("GET", "/elements")[1]["gauges"][0]["elements"]
                      if e["kind"] == "needle" and e["variable"] == 61)
        b = needle["window_bounds"]
        on_it = None
        for i in range(1, 40):
            x, y = int(b["x"] + b["width"] * i / 40), int(b["y"] + b["height"] * i / 40)
            for corner in ((x, y), (int(b["x"] + b["width"]) - (x - int(b["x"])), y)):
                at = self.live.json("GET", "/elements?at=%d,%d" % corner)[1]
                if at["element"] and at["element"]["bitmap"] == needle["bitmap"]:
                    on_it = corner
                    break
            if on_it:
                break
        self.assertIsNotNone(on_it, "no pixel of the white needle within its bounds")
        vx, vy, px, py = pixel_point(self.driver, *on_it)
        self.assertEqual((px, py), on_it)
        point_at(self.driver, vx, vy)
        self.wait("the needle not named", lambda: self.js(
            "return document.querySelector('#hover [data-what=element]')?.dataset.kind === 'needle'"))
        element = self.js("return document.querySelector('#hover [data-what=element]').textContent")
        self.assertTrue(element.startswith("needle, bitmap %d: host variable 61 = 250; shown; bounds " %
                                           needle["bitmap"]), element)

        # The service calls: the rocker's click among them, and the list held still on request.
        click_panel_pixel(self.driver, *ROCKER)
        self.wait("the click's calls not listed", lambda: "last click (update" in self.js(
            "return document.querySelector('#calls [data-gauge=gauge01]')?.textContent ?? ''"))
        hold = self.driver.find_element(By.ID, "calls-hold")
        hold.click()
        held = self.js("return document.getElementById('calls').dataset.updates")
        before = self.updates()
        self.wait("the panel did not go on", lambda: self.updates() > before + 10)
        self.assertEqual(self.js("return document.getElementById('calls').dataset.updates"), held)
        hold.click()
        self.wait("the list did not follow again",
                  lambda: self.js("return document.getElementById('calls').dataset.updates") != held)

    def test_the_charts_fill_as_values_change(self):
        self.open_page(1366)
        self.driver.find_element(By.ID, "charts").click()
        for knots in (100, 400):
            self.live.json("POST", "/variable", {"id": 61, "value": knots})
            time.sleep(0.5)
        series = lambda key: self.js(  # noqa: E731
            "const s = window.liveCharts.get(arguments[0]); return s ? s.values : [];", key)
        self.wait("the chart of 61 lacks the values", lambda: {100, 400} <= set(series("variable 61")))
        drawn = self.js("return Number(document.querySelector('.chart[data-series=\"variable 61\"]').dataset.points)")
        self.assertGreater(drawn, 5)
        label = self.js("return document.querySelector('.chart[data-series=\"variable 63\"] .u-legend').textContent")
        self.assertIn("red needle, 1/128 kt", label)
        # The pump on and the rocker at IGN: a key event every update, 18 a second.
        self.live.json("POST", "/named", {"name": "pump1_ok", "value": 1})
        self.live.json("POST", "/click", {"x": ROCKER[0], "y": ROCKER[1]})
        self.wait("no rate of the key event near 18 a second", lambda: any(
            14 <= r <= 22 for r in series("key %d" % 0x101BF)[-5:]))

    def test_pause_holds_the_update_count_and_a_step_adds_one(self):
        self.open_page(1366)
        pause, step, resume = (self.driver.find_element(By.ID, i) for i in ("pause", "step", "resume"))
        pause.click()
        self.wait("the page does not say it is paused",
                  lambda: self.driver.find_element(By.ID, "status").text.startswith("paused"))
        self.assertTrue(resume.is_enabled())
        self.assertFalse(pause.is_enabled())
        held = self.updates()
        time.sleep(0.5)  # nine updates' time at 18 a second
        self.assertEqual(self.updates(), held)
        for n in (1, 2):
            step.click()
            self.wait("step %d not made" % n, lambda: self.updates() == held + n)
        time.sleep(0.3)
        self.assertEqual(self.updates(), held + 2)
        self.wait("the page does not show the step",
                  lambda: "update %d," % (held + 2) in self.driver.find_element(By.ID, "status").text)
        resume.click()
        self.wait("the updates did not go on", lambda: self.updates() > held + 5)
        self.assertFalse(self.live.state()["paused"])


class Screenshots(unittest.TestCase):
    """The README's pictures of the page, at 1024 and 1920 pixels wide, as
    ./build.sh makes them (page_preview.py), from a panel that records
    nothing."""

    def test_the_page_at_work_at_1024_and_1920_pixels(self):
        wrapper, examples, out = ARGS
        tmp = tempfile.mkdtemp()
        live = page_preview.start(wrapper, examples)
        driver = None
        try:
            driver = browser(os.path.join(tmp, "profile"))
            written = page_preview.screenshots(driver, live, out)
            self.assertEqual([os.path.basename(p) for p in written], ["live_page_1024.png", "live_page_1920.png"])
            for path, (width, height) in zip(written, page_preview.WINDOWS):
                with open(path, "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                # The window's width; its height less what the browser keeps for itself.
                self.assertEqual(int.from_bytes(head[16:20], "big"), width)
                self.assertGreater(int.from_bytes(head[20:24], "big"), height // 2)
        finally:
            if driver:
                driver.quit()
            live.kill()
            shutil.rmtree(tmp, ignore_errors=True)


class KeepingUp(unittest.TestCase):
    """At 100 updates a second, the needle moved on every one of them, the page
    draws every frame, and its memory does not grow."""

    SECONDS = 20

    def test_the_page_keeps_up_with_100_updates_a_second(self):
        wrapper, examples, _ = ARGS
        tmp = tempfile.mkdtemp()
        live = page_preview.start(wrapper, examples, "--rate", "100")
        driver = None
        try:
            driver = browser(os.path.join(tmp, "profile"), "--js-flags=--expose-gc", "--enable-precise-memory-info")
            figures = keep_up(live, driver, self.SECONDS)
            print("%d s at 100 updates a second: %s" % (self.SECONDS, figures))
            # Never far behind: a page slower than the frames skips to the
            # newest, whole, rather than falling further behind; half a
            # second is room for a machine busy with the other tests.
            # How many it draws is the machine's to say: each one it skips is
            # one it had no time for.
            self.assertLessEqual(figures["most_behind_frames"], 50, figures)
            self.assertLessEqual(figures["heap_growth_bytes"], 2 * 1024 * 1024, figures)
        finally:
            if driver:
                driver.quit()
            live.kill()
            shutil.rmtree(tmp, ignore_errors=True)


def keep_up(live, driver, seconds, settle=5):
    """The page open with its charts and inspector at work while a script moves the white needle on every update
    for `seconds`: the frames the host made and the page drew, and the page's heap after collection, `settle`
    seconds in and at the end."""
    import threading
    driver.set_window_size(1366, 768)
    driver.get("http://127.0.0.1:%d/" % live.port)
    WebDriverWait(driver, WAIT).until(lambda d: d.execute_script(
        "return Number(document.getElementById('panel').dataset.frame) >= 1"))
    driver.execute_script("document.getElementById('charts').click(); document.getElementById('inspect').click();")
    stop = threading.Event()

    def sweep():
        # A new value every hundredth of a second, by the clock.
        c = live.connection()
        start, n = time.monotonic(), 0
        while not stop.is_set():
            n += 1
            live.request("POST", "/variable", {"id": 61, "value": (n * 3) % 650}, connection=c)
            time.sleep(max(0.0, start + n * 0.01 - time.monotonic()))
    mover = threading.Thread(target=sweep, daemon=True)
    mover.start()
    # The heap once what can be collected has been, twice over.
    heap = "window.gc(); window.gc(); return performance.memory.usedJSHeapSize;"
    shown = "return Number(document.getElementById('panel').dataset.frame)"
    behind = 0
    try:
        time.sleep(settle)
        frames0, drawn0, heap0 = live.state()["frame"], driver.execute_script("return window.liveFrames.drawn"), \
            driver.execute_script(heap)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            # The page's frame read first: the host's can only be as new or newer.
            page = driver.execute_script(shown)
            behind = max(behind, live.state()["frame"] - page)
            time.sleep(0.25)
        frames1, drawn1, heap1 = live.state()["frame"], driver.execute_script("return window.liveFrames.drawn"), \
            driver.execute_script(heap)
    finally:
        stop.set()
        mover.join(timeout=5)
    made = frames1 - frames0
    return {"frames_made": made, "frames_drawn": drawn1 - drawn0, "most_behind_frames": behind,
            "heap_start_bytes": heap0, "heap_end_bytes": heap1, "heap_growth_bytes": heap1 - heap0}


if __name__ == "__main__":
    ARGS = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
