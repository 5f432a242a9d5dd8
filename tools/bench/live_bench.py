#!/usr/bin/python3
"""The live panel's figures, from one run of ./panelhost --serve on the example
panel: the time from a click sent to its redrawn picture received, against a
round trip the loop answers (GET /state) and against the step period; and the
panel loop's cost per step against one draw of the airspeed gauge, as the loop
itself measured them.

usage: live_bench.py PATH/TO/panelhost PANEL.cfg GAUGE_DIR [CLICKS]"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from live_client import LivePanel, rect_of, region  # noqa: E402

ROCKER = (652, 312)


def ms(seconds):
    return seconds * 1000


def main():
    wrapper, config, gauges = sys.argv[1:4]
    clicks = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    live = LivePanel(wrapper, "--panel", config, "--gauges", gauges, "--set", "1=1", "--set", "61=250")
    try:
        rocker = rect_of(live.state(), "gauge01")
        asking, waiting = live.connection(), live.connection()

        round_trips = []
        for _ in range(clicks):
            start = time.perf_counter()
            live.request("GET", "/state", connection=asking)
            round_trips.append(time.perf_counter() - start)

        latencies, replies = [], []
        before = live.frame(connection=waiting)
        for _ in range(clicks):
            time.sleep(0.1)  # the light's picture after each click drawn and sent
            before = live.frame(connection=waiting)
            start = time.perf_counter()
            status, _, body = live.request("POST", "/click", {"x": ROCKER[0], "y": ROCKER[1]}, connection=asking)
            replied = time.perf_counter()
            number = int(body.split(b'"frame":', 1)[1].split(b",", 1)[0])
            shown = live.frame(after=number - 1, connection=waiting, over=before)
            latencies.append(time.perf_counter() - start)
            replies.append(replied - start)
            if status != 200 or region(shown, rocker) == region(before, rocker):
                sys.exit("click %d: the picture received does not show the rocker flipped" % len(latencies))

        status, stats = live.json("GET", "/stats")
        exit_status = live.quit()
        if exit_status != 0:
            sys.exit("panelhost ended with status %d: %s" % (exit_status, live.errors()))
    finally:
        live.kill()

    step = stats["per_step_us"]
    draws = {d["name"]: d["us"] for d in step["gauge_draws"]}
    one_draw = draws["KVR_Q11.Asi"]
    period = 1000.0 / stats["rate"]
    median_rt = statistics.median(round_trips)
    median = statistics.median(latencies)
    print("live panel: %s at %d updates a second, %d steps, %d clicks on the rocker" %
          (config, stats["rate"], stats["steps"], clicks))
    print("| click to its redrawn picture | time | against a GET /state round trip | against the step period |")
    print("|---|---|---|---|")
    print("| GET /state round trip (the loop answers it), median | %.2f ms | 1.00x | %.2fx |" %
          (ms(median_rt), ms(median_rt) / period))
    print("| POST /click answered, median | %.2f ms | %.2fx | %.2fx |" %
          (ms(statistics.median(replies)), statistics.median(replies) / median_rt,
           ms(statistics.median(replies)) / period))
    for name, value in (("median", median), ("90th percentile", statistics.quantiles(latencies, n=10)[-1]),
                        ("slowest", max(latencies))):
        print("| click sent to its picture received, %s | %.2f ms | %.2fx | %.2fx |" %
              (name, ms(value), value / median_rt, ms(value) / period))
    print()
    print("| per step of the panel loop | time | against one KVR_Q11.Asi draw |")
    print("|---|---|---|")
    parts = [("update, every gauge", step["update"])]
    parts += [("draw, %s" % name, us) for name, us in draws.items()]
    parts += [("window picture: scaling and laying over", step["compose"]),
              ("frame: compared with the last, copied", step["publish"]),
              ("the whole step", step["step"])]
    for name, us in parts:
        print("| %s | %.1f us | %.2fx |" % (name, us, us / one_draw))


if __name__ == "__main__":
    main()
