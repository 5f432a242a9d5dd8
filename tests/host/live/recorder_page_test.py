#!/usr/bin/python3
"""The live recorder driven from a real browser (Debian's headless Chromium
through Selenium) on the example panel: the airspeed slider moved, the pump
switched on from the named variables, the rocker clicked in the picture, a
snapshot taken with the page's button, a clean stop; the file it wrote
replays with --test and passes, from another folder, and the same file with
the click taken out fails. Without --record a snapshot is refused. Names
that a scenario line would cut short are recorded quoted and replay.

usage: recorder_page_test.py PATH/TO/panelhost EXAMPLES_DIR PUMP_PANEL_DIR DIST_DIR"""
import os
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import host_process  # noqa: E402
from live_browser import WAIT, PageTest, click_panel_pixel  # noqa: E402
from live_client import LivePanel  # noqa: E402

ARGS = None
ROCKER = (652, 312)  # the ignitor's click area in the example panel
MAX_STEPS = 100000  # the steps a run holds, and so a recording


class Recorder(PageTest):
    def setUp(self):
        super().setUp()
        self.record = os.path.join(self.tmp, "rec", "session.scenario")
        os.mkdir(os.path.dirname(self.record))

    def start(self, *extra):
        wrapper, examples, pump, dist = ARGS
        self.live = LivePanel(wrapper, "--panel", os.path.join(examples, "panel.cfg"), "--gauges", pump,
                              "--gauges", dist, "--set", "1=1", *extra)

    def replay(self, scenario):
        wrapper = ARGS[0]
        # From a folder of its own: the file's paths are its own.
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        return host_process.run([wrapper, "--test", scenario], text=True, cwd=elsewhere)

    def open_page(self):
        """The browser on the live panel's page, its picture there at its own size, so that the rocker lies
        where ROCKER says; the driver."""
        self.open_browser()
        d = self.driver
        d.get("http://127.0.0.1:%d/" % self.live.port)
        self.wait("no picture", lambda: d.execute_script("return Number(document.getElementById('panel').dataset.frame) >= 1"))
        Select(d.find_element(By.ID, "zoom")).select_by_value("1")
        return d

    def named(self):
        return {n["name"]: n["value"] for n in self.live.state()["named"]}

    def test_a_session_recorded_in_the_browser_replays_and_fails_without_its_click(self):
        self.start("--record", self.record)
        d = self.open_page()
        recording = d.find_element(By.ID, "recording")
        snapshot = d.find_element(By.ID, "snapshot")
        self.wait("the page does not say it records", lambda: recording.is_displayed() and
                  recording.text == "recording into %s: 0 snapshots" % self.record)
        self.assertTrue(snapshot.is_enabled())

        # The airspeed slider a quarter along its track from the right.
        self.wait("no variable rows", lambda: len(d.find_elements(By.CSS_SELECTOR, "#variables tbody tr")) == 3)
        slider = d.find_element(By.CSS_SELECTOR, 'tr[data-id="61"] input.slider')
        ActionChains(d).move_to_element_with_offset(slider, slider.size["width"] // 4, 0).click().perform()
        knots = float(self.wait("the slider did not move", lambda: float(slider.get_attribute("value")) > 400 and
                                slider.get_attribute("value")))
        self.wait("the host did not get the slider's value",
                  lambda: {v["id"]: v["value"] for v in self.live.state()["variables"]}[61] == knots)

        # The pump on from its named variable, then the rocker clicked.
        field = d.find_element(By.CSS_SELECTOR, 'tr[data-name="pump1_ok"] input.value')
        field.clear()
        field.send_keys("1", Keys.TAB)
        self.wait("pump1_ok not written", lambda: self.named()["pump1_ok"] == 1)
        click_panel_pixel(d, *ROCKER)
        self.wait("the light did not come on", lambda: self.named()["ign1_light"] == 1)
        self.wait("no key event", lambda: self.live.state()["key_events"])

        # Paused, then three updates one at a time: the recording holds them
        # as the updates they made, so the replay's picture is the same.
        d.find_element(By.ID, "pause").click()
        self.wait("not paused", lambda: self.live.state()["paused"])
        paused_at = self.live.state()["updates"]
        for n in range(1, 4):
            d.find_element(By.ID, "step").click()
            self.wait("step %d not made" % n, lambda: self.live.state()["updates"] == paused_at + n)
        snapshot.click()
        self.wait("the page does not count the snapshot", lambda: recording.text.endswith(": 1 snapshot"))
        state = self.live.state()["recording"]
        self.assertEqual((state["file"], state["snapshots"], state["full"]), (self.record, 1, None))
        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        d.quit()
        self.driver = None
        self.assertEqual(self.live.quit(), 0, self.live.errors())

        with open(self.record) as f:
            lines = f.read().splitlines()
        steps = [l for l in lines if l and not l.startswith("#")]
        # The start, its paths seen from the file's folder.
        here = os.path.dirname(self.record)
        self.assertEqual(steps[:4], ["panel " + os.path.relpath(os.path.join(ARGS[1], "panel.cfg"), here),
                                     "gauges " + os.path.relpath(ARGS[2], here),
                                     "gauges " + os.path.relpath(ARGS[3], here), "set 1=1"])
        actions = [l for l in steps[4:] if not l.startswith("update ")]
        self.assertEqual(actions[0].split("=")[0], "set 61")
        # On the slider's step (half a knot over 0 to 650), written as a person would.
        self.assertEqual(float(actions[0].split("=")[1]), knots)
        self.assertEqual((knots * 2) % 1, 0, actions[0])
        self.assertLessEqual(len(actions[0].split("=")[1]), 5, actions[0])
        # The three steps, each its update, before the snapshot's picture.
        at = steps.index("expect-png session-1.png")
        self.assertEqual(steps[at - 3:at], ["update 1"] * 3)
        # Clearing the field before typing writes 0, as the page then shows.
        if actions[1] == "var pump1_ok=0":
            del actions[1]
        self.assertEqual(actions[1:4], ["var pump1_ok=1", "click %d,%d" % ROCKER, "expect-png session-1.png"])
        self.assertIn("expect ign1_light=1", actions)
        self.assertIn("expect pump1_ok=1", actions)
        self.assertTrue(any(a.startswith("expect-key 0x101BF=") for a in actions), actions)
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(self.record), "session-1.png")))

        r = self.replay(self.record)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines(), [self.record + ": passed", "1 passed, 0 failed"])

        # Without the click the rocker stays at OFF: the picture, the light
        # and the key events all say so.
        without = os.path.join(os.path.dirname(self.record), "without_click.scenario")
        with open(without, "w") as f:
            f.write("".join(l + "\n" for l in lines if not l.startswith("click ")))
        r = self.replay(without)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        report = r.stdout
        self.assertIn(without + ": failed", report)
        self.assertIn('expected picture session-1.png of window 0 "Engine 1 start": ', report)
        self.assertIn("expected ign1_light = 1, got 0", report)
        self.assertIn("expected key event 0x101BF sent", report)
        # The picture's diff in the output folder of the folder it ran from, none beside the recording.
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.record), "session-1.diff.png")))
        place = os.path.splitdrive(without)[1].lstrip("/")[:-len(".scenario")]
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "elsewhere", "test-results", "Z", place,
                                                    "session-1.diff.png")))

    def test_a_recording_at_the_steps_a_run_holds_refuses_more_and_the_page_says_why(self):
        # The steps run before the panel went live (these and --set 1=1) are
        # three short of what a run holds; a click with the updates before
        # it takes two, so the next click is refused and not made.
        ahead = os.path.join(self.tmp, "ahead.scenario")
        with open(ahead, "w") as f:
            f.write("update 0\n" * (MAX_STEPS - 4))
        self.start("--record", self.record, "--scenario", ahead)
        d = self.open_page()
        last_click = d.find_element(By.ID, "last-click")
        recording = d.find_element(By.ID, "recording")
        click_panel_pixel(d, *ROCKER)
        self.wait("the click was not taken", lambda: last_click.text.startswith("Click at %d,%d: gauge01" % ROCKER))
        updates = self.live.state()["updates"]
        self.wait("the panel does not update", lambda: self.live.state()["updates"] > updates)
        # The page says so before the next action (its longer line moves the
        # picture: the click waits for it).
        full = "the recording is full: it holds %d steps, and a run replays at most %d" % (MAX_STEPS - 1, MAX_STEPS)
        said = "recording into %s: 0 snapshots; %s: the panel takes no more actions" % (self.record, full)
        self.wait("the page does not say the recording is full", lambda: recording.text.endswith("no more actions"))
        self.assertEqual(recording.text, said)
        click_panel_pixel(d, *ROCKER)
        refused = "Click at %d,%d refused: 409: %s; the action was not taken" % (ROCKER + (full,))
        self.wait("the click was not refused", lambda: last_click.text.startswith("Click at %d,%d refused" % ROCKER))
        self.assertEqual(last_click.text, refused)
        self.assertEqual(self.named()["ign1_light"], 0)  # the pump is off; the rocker is at IGN still
        self.assertEqual(self.live.quit(), 0, self.live.errors())
        with open(self.record) as f:
            steps = [l for l in f.read().splitlines() if l and not l.startswith("#")]
        # Panel and gauges are settings; the steps as the refusal counted them.
        self.assertEqual(len(steps) - 3, MAX_STEPS - 1)
        self.assertEqual([l for l in steps if l.startswith("click ")], ["click %d,%d" % ROCKER])
        # Replayed by --test, the file and its 99,999 steps, in a worker that
        # marks where it stands at every step.
        r = self.replay(self.record)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines(), [self.record + ": passed", "1 passed, 0 failed"])

    def test_the_updates_before_the_first_action_are_recorded_and_replay(self):
        # The pump on and the rocker at IGN before the panel goes live: each
        # update sends a key event, so the count the snapshot expects holds
        # every update the panel ran, those it ran on its own before the
        # first action too, and the replay must run them all.
        self.start("--record", self.record, "--var", "pump1_ok=1", "--click", "%d,%d" % ROCKER)
        deadline = time.monotonic() + WAIT
        while self.live.state()["updates"] < 20:
            self.assertLess(time.monotonic(), deadline, "the panel does not update")
            time.sleep(0.05)
        self.assertEqual(self.live.json("POST", "/variable", {"id": 61, "value": 120})[0], 200)
        self.assertEqual(self.live.json("POST", "/snapshot", {})[0], 200)
        self.assertEqual(self.live.quit(), 0, self.live.errors())
        with open(self.record) as f:
            lines = f.read().splitlines()
        before = lines[:lines.index("set 61=120")]
        updates = [int(l.split()[1]) for l in before if l.startswith("update ")]
        self.assertEqual(len(updates), 1, lines)
        self.assertGreaterEqual(updates[0], 20, lines)
        self.assertTrue(any(l.startswith("expect-key 0x101BF=") for l in lines), lines)
        r = self.replay(self.record)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_names_a_scenario_line_would_cut_short_are_recorded_so_that_they_replay(self):
        # Each would be trimmed, taken for a comment or a quote, or split at
        # its '=', were it written bare.
        names = [" lead", "trail ", "x #y", "#hash", 'q"uote', "a=b", "tab\there", "back\\slash"]
        provided = []
        for name in names:
            provided += ["--provide", name + "=0"]
        self.start("--record", self.record, *provided)
        for i, name in enumerate(names):
            self.assertEqual(self.live.json("POST", "/named", {"name": name, "value": 10 + i})[0], 200, name)
        self.assertEqual(self.live.json("POST", "/snapshot", {})[0], 200)
        self.assertEqual(self.live.quit(), 0, self.live.errors())
        with open(self.record, newline="") as f:
            text = f.read()
        self.assertIn('var "x #y"=12\n', text)
        self.assertIn('expect "x #y"=12\n', text)

        r = self.replay(self.record)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # Every name's expectation is there and checked: one value changed fails it alone.
        changed = os.path.join(os.path.dirname(self.record), "changed.scenario")
        with open(changed, "w", newline="") as f:
            f.write(text.replace('var "q\\"uote"=14\n', 'var "q\\"uote"=99\n'))
        r = self.replay(changed)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn('expected q"uote = 14, got 99', r.stdout)
        self.assertEqual(r.stdout.count("expected "), 1, r.stdout)

    def test_without_record_a_snapshot_is_refused_with_the_reason(self):
        self.start()
        status, reply = self.live.json("POST", "/snapshot", {})
        self.assertEqual(status, 409)
        self.assertIn("--record FILE", reply["error"])
        self.assertIsNone(self.live.state()["recording"])
        self.assertEqual(self.live.quit(), 0, self.live.errors())


if __name__ == "__main__":
    ARGS = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main(verbosity=2)
