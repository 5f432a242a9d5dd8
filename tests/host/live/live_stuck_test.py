#!/usr/bin/python3
"""A live panel whose gauge's click never returns (the frame fixture's
fault_never_returns, click area A): the watchdog stops it, the requests
waiting on the panel are answered with why, the page says so, and the host
ends with status 5; with the watchdog off, POST /quit and Ctrl-C still end
it, two seconds after they ask.

usage: live_stuck_test.py PATH/TO/panelhost FIXTURE_DIR"""
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from live_browser import browser  # noqa: E402
from live_client import LivePanel  # noqa: E402

WRAPPER, FIXTURES = None, None
CONFIG = os.path.join(HERE, "stuck_panel.cfg")  # the gauge at its own size, at 0, 0
STUCK_CLICK = (15, 8)  # click area A
CLICK_A = 'gauge "Frame Fixture": mouse list record 1 (click area 10,5 20x10): mouse_callback'
ENDED = 30  # seconds within which the host must have ended


def start(test, *args):
    live = LivePanel(WRAPPER, "--panel", CONFIG, "--gauges", FIXTURES, *args)
    test.addCleanup(live.kill)
    return live


def in_background(answers, name, live, method, path, body=None):
    """Makes the request on a thread of its own; its answer lands in answers[name]."""
    def ask():
        try:
            answers[name] = live.json(method, path, body)
        except Exception as e:  # the test reports what it got
            answers[name] = repr(e)
    thread = threading.Thread(target=ask)
    thread.start()
    return thread


def stopped(line):
    return 503, {"error": "the panel has stopped: " + line, "stopped": line}


def errors_once_ended(live):
    """What the host said, once the wrapper's filter has passed it on."""
    deadline = time.monotonic() + 10
    while not live.errors() and time.monotonic() < deadline:
        time.sleep(0.05)
    return live.errors()


class StuckPanel(unittest.TestCase):
    def test_the_watchdog_answers_what_waits_and_ends_the_host(self):
        live = start(self, "--watchdog", "1")
        frame = live.frame()[0]
        answers = {}
        threads = [in_background(answers, "click", live, "POST", "/click", dict(zip("xy", STUCK_CLICK)))]
        time.sleep(0.3)  # the click on the loop; these wait behind it, and for a picture that never comes
        threads += [in_background(answers, "state", live, "GET", "/state"),
                    in_background(answers, "frame", live, "GET", "/frame?after=%d" % frame)]
        self.assertEqual(live.proc.wait(timeout=ENDED), 5)
        for t in threads:
            t.join(timeout=ENDED)
        line = CLICK_A + " has not returned after 1 s"
        self.assertEqual(answers, {"click": stopped(line), "state": stopped(line), "frame": stopped(line)})
        self.assertEqual(errors_once_ended(live).splitlines(), ["panelhost: error: " + line])

    def test_quit_and_ctrl_c_end_a_stuck_panel_with_the_watchdog_off(self):
        line = CLICK_A + " has not returned 2 s after the host was asked to stop"
        for how in ("POST /quit", "Ctrl-C"):
            with self.subTest(how):
                live = start(self, "--watchdog", "0")
                answers = {}
                click = in_background(answers, "click", live, "POST", "/click", dict(zip("xy", STUCK_CLICK)))
                # Longer than a watchdog of 1 s would wait: this one is off.
                time.sleep(1.5)
                self.assertIsNone(live.proc.poll(), "the host ended with the watchdog off")
                if how == "POST /quit":
                    self.assertEqual(live.json("POST", "/quit", {}), (200, {"quit": True}))
                else:
                    live.interrupt()
                self.assertEqual(live.proc.wait(timeout=ENDED), 5)
                click.join(timeout=ENDED)
                self.assertEqual(answers, {"click": stopped(line)})
                self.assertEqual(errors_once_ended(live).splitlines(), ["panelhost: error: " + line])


class StuckPage(unittest.TestCase):
    def test_the_page_says_why_the_panel_stopped(self):
        live = start(self, "--watchdog", "1")
        profile = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, profile, ignore_errors=True)
        driver = browser(profile)
        self.addCleanup(driver.quit)
        driver.get("http://127.0.0.1:%d/" % live.port)
        wait = WebDriverWait(driver, ENDED, poll_frequency=0.02)
        wait.until(lambda d: d.execute_script("return Number(document.getElementById('panel').dataset.frame) >= 1"),
                   "no picture")
        canvas = driver.find_element(By.ID, "panel")
        # Offsets are from the element's centre; the panel is 64 x 48.
        ActionChains(driver).move_to_element_with_offset(canvas, STUCK_CLICK[0] - 32, STUCK_CLICK[1] - 24) \
            .click().perform()
        said = "The panel has stopped: " + CLICK_A + " has not returned after 1 s"
        status = driver.find_element(By.ID, "status")
        wait.until(lambda d: status.text == said, "the page did not say why the panel stopped")
        self.assertEqual(live.proc.wait(timeout=ENDED), 5)
        # Still, once the host has gone: the page asks nothing more.
        time.sleep(1.5)
        self.assertEqual(status.text, said)


if __name__ == "__main__":
    WRAPPER, FIXTURES = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
