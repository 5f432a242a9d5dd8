#!/usr/bin/python3
"""The live panel's figures, from one run of ./panelhost --serve on the example
panel, each a ratio measured in the same run, round by round:

  - a click on the rocker sent to its picture received, from a script, against
    a GET /state round trip (the loop answers it) timed just before and after
    it: with a GET /frame?after=N already waiting, as the page waits, and with
    the click answered first and then GET /frame?after=N-1 for its frame;
  - that GET /frame of the click's change alone, against the same;
  - in headless Chromium, the page's click to its canvas drawn (the page's own
    clock), against a scripted click with its frame waiting, in turn;
  - the panel loop's cost per step against one draw of the airspeed gauge, and
    a click's path through the host, as the loop itself measured them.

Every row is the median of the per-round figures with their interquartile
range. The pump is off throughout, so a click changes the rocker alone.

usage: live_bench.py PATH/TO/panelhost PANEL.cfg GAUGE_DIR [ROUNDS]"""
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from live_client import LivePanel, painted  # noqa: E402

ROCKER = (652, 312)
SETTLE = 0.05  # seconds between rounds: the click's sound started, the loop back to its steps


def spread(values):
    """(median, lower quartile, upper quartile)."""
    v = sorted(values)
    at = lambda q: v[int(q * (len(v) - 1) + 0.5)]  # noqa: E731
    return at(0.5), at(0.25), at(0.75)


class Script:
    """The scripted client: one connection for GET /state, one for clicks, one for frames."""

    def __init__(self, live):
        self.live = live
        self.asking, self.clicking, self.waiting = live.connection(), live.connection(), live.connection()
        self.held = live.frame(connection=self.waiting)

    def state_round_trip(self):
        start = time.perf_counter()
        self.live.request("GET", "/state", connection=self.asking)
        return time.perf_counter() - start

    def click(self):
        status, _, body = self.live.request("POST", "/click", {"x": ROCKER[0], "y": ROCKER[1]},
                                            connection=self.clicking)
        if status != 200 or b'"gauge":"gauge01"' not in body:
            sys.exit("a click on the rocker was refused: %d %s" % (status, body[:200]))
        return int(body.split(b'"frame":', 1)[1].split(b",", 1)[0])

    def take(self, reply):
        """The frame from a GET /frame reply over the one held; it must show the rocker's change alone."""
        number, width, height, rect, data = reply
        if rect is None or number != self.held[0] + 1:
            sys.exit("frame %d came whole or not after frame %d" % (number, self.held[0]))
        self.held = (number, width, height, painted(self.held, rect, data))

    def click_with_frame_waiting(self):
        """Click sent to its picture received, a GET /frame?after=N waiting for it."""
        got = {}

        def wait():
            got["reply"] = self.live.frame_reply(after=self.held[0], connection=self.waiting)
            got["at"] = time.perf_counter()

        waiter = threading.Thread(target=wait)
        waiter.start()
        time.sleep(0.01)  # the request waiting in the host before the click
        start = time.perf_counter()
        number = self.click()
        waiter.join(timeout=30)
        if "reply" not in got or got["reply"][0] != number:
            sys.exit("the waiting GET /frame did not bring the click's frame")
        self.take(got["reply"])
        return got["at"] - start

    def click_then_frame(self):
        """(click sent to its picture received, the GET /frame alone), the frame asked for once the click is answered."""
        start = time.perf_counter()
        number = self.click()
        asked = time.perf_counter()
        reply = self.live.frame_reply(after=number - 1, connection=self.waiting)
        end = time.perf_counter()
        self.take(reply)
        return end - start, end - asked

    def catch_up(self):
        self.held = self.live.frame(connection=self.waiting)


def scripted_rounds(script, rounds):
    state, waiting, then_frame, frame_alone = [], [], [], []
    ratios = {"waiting": [], "then": [], "frame": []}
    before = script.state_round_trip()
    for _ in range(rounds):
        time.sleep(SETTLE)
        w = script.click_with_frame_waiting()
        middle = script.state_round_trip()
        time.sleep(SETTLE)
        t, f = script.click_then_frame()
        after = script.state_round_trip()
        state += [before, middle]
        waiting.append(w)
        then_frame.append(t)
        frame_alone.append(f)
        ratios["waiting"].append(w / ((before + middle) / 2))
        ratios["then"].append(t / ((middle + after) / 2))
        ratios["frame"].append(f / ((middle + after) / 2))
        before = after
    return state, waiting, then_frame, frame_alone, ratios


def browser_rounds(live, script, rounds):
    from live_browser import browser, click_panel_pixel
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait

    profile = tempfile.mkdtemp()
    driver = browser(profile)
    try:
        driver.get("http://127.0.0.1:%d/" % live.port)
        WebDriverWait(driver, 30, poll_frequency=0.02).until(
            lambda d: d.execute_script("return Number(document.getElementById('panel').dataset.frame) >= 1"))
        Select(driver.find_element(By.ID, "zoom")).select_by_value("1")
        page, scripted, ratios, on_wire, answered = [], [], [], [], []
        for n in range(rounds):
            time.sleep(SETTLE)
            script.catch_up()  # the page's clicks made frames the script did not follow
            s = script.click_with_frame_waiting()
            time.sleep(SETTLE)
            click_panel_pixel(driver, *ROCKER)
            entry = WebDriverWait(driver, 30, poll_frequency=0.005).until(lambda d: d.execute_script(
                "const c = window.liveClicks[%d]; return c && c.shown !== undefined ? c : null;" % n))
            if entry["reply"]["gauge"] != "gauge01":
                sys.exit("the page's click did not reach the rocker: %s" % entry["reply"])
            p = (entry["shown"] - entry["sent"]) / 1000
            # Chromium's own part, from its Resource Timing of the click's POST.
            request, response = driver.execute_script(
                "const l = performance.getEntriesByType('resource').filter(e => e.name.endsWith('/click'));"
                "const e = l[l.length - 1]; return [e.requestStart, e.responseEnd];")
            on_wire.append((request - entry["sent"]) / 1000)
            answered.append((entry["replied"] - response) / 1000)
            page.append(p)
            scripted.append(s)
            ratios.append(p / s)
        return page, scripted, ratios, on_wire, answered
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def ms(seconds):
    return seconds * 1000


def main():
    wrapper, config, gauges = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    live = LivePanel(wrapper, "--panel", config, "--gauges", gauges, "--set", "1=1", "--set", "61=250")
    try:
        script = Script(live)
        state, waiting, then_frame, frame_alone, ratios = scripted_rounds(script, rounds)
        page, scripted, page_ratios, on_wire, answered = browser_rounds(live, script, max(10, rounds // 2))
        status, stats = live.json("GET", "/stats")
        exit_status = live.quit()
        if exit_status != 0:
            sys.exit("panelhost ended with status %d: %s" % (exit_status, live.errors()))
    finally:
        live.kill()

    period = 1000.0 / stats["rate"]
    print("live panel: %s at %d updates a second, %d steps; %d rounds of a GET /state round trip and two clicks "
          "on the rocker, then %d of a scripted click and a click in the page" %
          (config, stats["rate"], stats["steps"], rounds, len(page)))
    print("(median [interquartile] of the per-round figures; each round's ratio against the GET /state round trips "
          "on either side of it, or against the scripted click beside it)")
    print("| click to its picture | time | against | ratio | goal |")
    print("|---|---|---|---|---|")
    t = spread(state)
    print("| GET /state round trip (the loop answers it) | %.2f ms [%.2f-%.2f] | the step period | %.3fx | |" %
          (ms(t[0]), ms(t[1]), ms(t[2]), ms(t[0]) / period))

    def row(what, times, ratio_list, against, goal):
        t, r = spread(times), spread(ratio_list)
        print("| %s | %.2f ms [%.2f-%.2f] | %s | %.2fx [%.2f-%.2f] | %s |" %
              (what, ms(t[0]), ms(t[1]), ms(t[2]), against, r[0], r[1], r[2], goal))

    row("click sent to its picture received, a GET /frame waiting (script)", waiting, ratios["waiting"],
        "GET /state round trip", "at most 3x")
    row("click sent to its picture received, click answered, then GET /frame (script)", then_frame, ratios["then"],
        "GET /state round trip", "at most 3x")
    row("GET /frame of a click's change", frame_alone, ratios["frame"], "GET /state round trip", "at most 1.5x")
    row("click to its canvas drawn in headless Chromium (the page's clock)", page, page_ratios,
        "scripted click, a GET /frame waiting, in turn", "at most 2x")
    row("the scripted clicks beside them", scripted, [1.0] * len(scripted), "themselves", "")
    for what, values in (("of the page's click: its POST on the wire, from the click", on_wire),
                         ("of the page's click: its answer in the page's script, from its last byte", answered)):
        t = spread(values)
        print("| %s (Chromium's Resource Timing) | %.2f ms [%.2f-%.2f] | | | |" % (what, ms(t[0]), ms(t[1]), ms(t[2])))
    for name, values in (("90th percentile", 0.9), ("slowest", 1.0)):
        v = sorted(waiting)[int(values * (len(waiting) - 1))]
        print("| click sent to its picture received, a GET /frame waiting, %s | %.2f ms | the step period | %.3fx | |" %
              (name, ms(v), ms(v) / period))
    print()

    step = stats["per_step_us"]
    draws = {d["name"]: d["us"] for d in step["gauge_draws"]}
    one_draw = draws["KVR_Q11.Asi"]
    print("| per step of the panel loop | time | against one KVR_Q11.Asi draw |")
    print("|---|---|---|")
    parts = [("update, every gauge", step["update"])]
    parts += [("draw, %s" % name, us) for name, us in draws.items()]
    parts += [("window picture: scaling and laying over", step["compose"]),
              ("frame: compared with the last, copied", step["publish"]),
              ("the whole step", step["step"])]
    for name, us in parts:
        print("| %s | %.1f us | %.2fx |" % (name, us, us / one_draw))
    print()

    click = stats["per_click_us"]
    rt = spread(state)[0] * 1e6
    print("| a click's path in the host, POST /click read to its frame handed to the server (%d clicks) | time | "
          "against a GET /state round trip |" % stats["clicks"])
    print("|---|---|---|")
    path = [("the request read, to the loop taking it up", click["waited"]),
            ("the ignitor's mouse callback", click["clicked"]),
            ("every gauge drawn, the window picture made", click["drawn"]),
            ("the frame compared and made", click["framed"])]
    path.append(("the whole path", sum(us for _, us in path)))
    for name, us in path:
        print("| %s | %.1f us | %.2fx |" % (name, us, us / rt))


if __name__ == "__main__":
    main()
