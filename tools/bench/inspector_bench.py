#!/usr/bin/python3
"""What the live page's inspector and charts cost the host: ./panelhost --serve
on the example panel at 18 updates a second with the page open in headless
Chromium, the host's CPU time per update (every process of the host's
session: the wrapper, Wine's program and its server) over rounds of a few
seconds, in turn with the inspector and the charts closed and open, and
with no page at all. Each open round is set against the closed rounds on
either side of it; the row is the median of those ratios with their
interquartile range, from one run.

usage: inspector_bench.py PATH/TO/panelhost EXAMPLES_DIR [ROUNDS]"""
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import page_preview  # noqa: E402
from live_browser import browser  # noqa: E402

SECONDS = 4  # a round: 72 updates at 18 a second
TICKS = os.sysconf("SC_CLK_TCK")


def session_cpu(session):
    """User and system CPU seconds of every process in the session so far."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:  # the session id, field 6 of stat
            total += int(fields[11]) + int(fields[12])
    return total / TICKS


def spread(values):
    v = sorted(values)
    at = lambda q: v[int(q * (len(v) - 1) + 0.5)]  # noqa: E731
    return at(0.5), at(0.25), at(0.75)


def main():
    wrapper, examples = sys.argv[1:3]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    live = page_preview.start(wrapper, examples)
    session = os.getsid(live.proc.pid)
    profile = tempfile.mkdtemp()
    driver = None

    def per_update():
        cpu, updates = session_cpu(session), live.state()["updates"]
        time.sleep(SECONDS)
        return (session_cpu(session) - cpu) / (live.state()["updates"] - updates)

    try:
        alone = [per_update() for _ in range(2)]
        driver = browser(profile)
        driver.get("http://127.0.0.1:%d/" % live.port)
        time.sleep(2)
        toggle = "for (const id of ['inspect', 'charts']) { const b = document.getElementById(id);" \
                 " if (b.checked !== arguments[0]) b.click(); }"
        closed, opened, ratios = [per_update()], [], []
        for _ in range(rounds):
            driver.execute_script(toggle, True)
            time.sleep(0.5)  # the page has asked for the elements and the calls
            opened.append(per_update())
            driver.execute_script(toggle, False)
            time.sleep(3.5)  # the host's watch of the call log runs out
            closed.append(per_update())
            ratios.append(opened[-1] / ((closed[-2] + closed[-1]) / 2))
    finally:
        if driver:
            driver.quit()
        live.kill()
        shutil.rmtree(profile, ignore_errors=True)
    us = lambda s: s * 1e6  # noqa: E731
    m, lo, hi = spread(ratios)
    print("\nThe live page's inspector and charts, the host's CPU time per update on the example panel at 18 updates")
    print("a second (%d rounds of %d s in turn, closed and open; every process of the host's session)" % (rounds, SECONDS))
    print("  %-60s %9.1f us" % ("no page open", us(statistics.median(alone))))
    print("  %-60s %9.1f us" % ("the page open, inspector and charts closed", us(statistics.median(closed))))
    print("  %-60s %9.1f us   %.2fx [%.2f-%.2f] of closed   goal: at most 1.10x" %
          ("the page open, inspector and charts open", us(statistics.median(opened)), m, lo, hi))


if __name__ == "__main__":
    main()
