#!/usr/bin/python3
"""The live panel's JSON interface from a script, on the example panel with
the real gauges: requests the host refuses, each with its status and reason;
values at the ends of their ranges, which it takes; the panel going on after
all of them (state answers, it still updates, a click on the rocker still
flips it and works the interlock); a waiting GET /frame answered by the click's
picture, only the rectangle it changed for a client holding the frame before;
the page's files; and a clean stop through POST /quit.

usage: live_api_test.py PATH/TO/panelhost EXAMPLES_DIR PUMP_PANEL_DIR DIST_DIR"""
import io
import json
import os
import select
import socket
import subprocess
import sys
import threading
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import host_process  # noqa: E402
from live_client import LivePanel, painted, painted_rects, rect_of, region  # noqa: E402

ARGS = None
ROCKER = (652, 312)  # the ignitor's click area in the example panel
IGNITOR_KEY_EVENT = 0x101BF
JSON = {"Content-Type": "application/json"}

WANT_CLICK = '; want {"x": X, "y": Y}'
WANT_VARIABLE = '; want {"id": ID, "value": VALUE}'
WANT_NAMED = '; want {"name": "NAME", "value": VALUE}'
WHOLE_X = '"x" must be a whole number from 0 to 4096'

EVIL = "evil.example:{port}"  # a host name its owner has bound to 127.0.0.1
NOT_OURS = " is not this panel's: it answers to 127.0.0.1:{port} and localhost:{port} only"
ONLY_OURS = " may not drive the panel; only its own (http://127.0.0.1:{port}) may"

# (method, path, headers, body) -> (status, the reason's start or the whole of
# it); {port} in a header or the reason is the panel's port.
BAD_REQUESTS = [
    # Another host name, or another page's origin, before anything runs.
    ("GET", "/state", {"Host": EVIL}, None, 421, 'Host "evil.example:{port}"' + NOT_OURS),
    ("GET", "/", {"Host": EVIL}, None, 421, 'Host "evil.example:{port}"' + NOT_OURS),
    ("GET", "/state", {"Host": "127.0.0.1:1"}, None, 421, 'Host "127.0.0.1:1"' + NOT_OURS),
    ("GET", "/state", {"Host": "127.0.0.1"}, None, 421, 'Host "127.0.0.1"' + NOT_OURS),
    ("GET", "/state", {"Host": "localhost.:{port}"}, None, 421, 'Host "localhost.:{port}"' + NOT_OURS),
    ("POST", "/variable", {**JSON, "Host": EVIL}, '{"id": 61, "value": 1}', 421, 'Host "evil.example:{port}"'),
    ("POST", "/variable", {**JSON, "Origin": "http://evil.example"}, '{"id": 61, "value": 2}', 403,
     'a page of "http://evil.example"' + ONLY_OURS),
    ("POST", "/quit", {**JSON, "Origin": "http://evil.example"}, "{}", 403, 'a page of "http://evil.example"'),
    ("POST", "/click", {**JSON, "Origin": "null"}, '{"x": 652, "y": 312}', 403, 'a page of "null"' + ONLY_OURS),
    ("POST", "/variable", {**JSON, "Origin": "http://127.0.0.1:{port}.evil.example"}, '{"id": 61, "value": 3}', 403,
     'a page of "http://127.0.0.1:{port}.evil.example"'),
    ("POST", "/variable", {**JSON, "Origin": "https://127.0.0.1:{port}"}, '{"id": 61, "value": 4}', 403,
     'a page of "https://127.0.0.1:{port}"'),
    ("GET", "/nope", {}, None, 404, "no such path: /nope"),
    ("GET", "/state/", {}, None, 404, "no such path: /state/"),
    ("GET", "/STATE", {}, None, 404, "no such path: /STATE"),
    ("POST", "/state", JSON, "{}", 405, "/state takes GET"),
    ("GET", "/click", {}, None, 405, "/click takes POST"),
    ("DELETE", "/variable", {}, None, 405, "/variable takes POST"),
    ("PUT", "/", {}, None, 405, "/ takes GET"),
    ("HEAD", "/live.js", {}, None, 405, None),  # no body to read the reason from
    ("GET", "/state?x=1", {}, None, 400, "/state takes no query"),
    ("GET", "/live.js?v=2", {}, None, 400, "/live.js takes no query"),
    ("GET", "/frame?after=-1", {}, None, 400,
     "/frame takes ?after=N or ?after=N&rects=many, N a frame number from 0 to 9007199254740991"),
    ("GET", "/frame?after=1&rects=few", {}, None, 400, "/frame takes ?after=N"),
    ("GET", "/frame?rects=many&after=1", {}, None, 400, "/frame takes ?after=N"),
    ("GET", "/elements?at=9999,1", {}, None, 400,
     "at wants X,Y, not 9999,1: 9999 is out of range for a panel pixel (0 to 4096)"),
    ("GET", "/elements?at=1", {}, None, 400, "at wants X,Y, not 1"),
    ("GET", "/elements?x=1", {}, None, 400, "/elements takes ?at=X,Y, a pixel of the window"),
    ("GET", "/elements", {"Host": EVIL}, None, 421, 'Host "evil.example:{port}"' + NOT_OURS),
    ("GET", "/calls?all", {}, None, 400, "/calls takes no query"),
    ("POST", "/step", JSON, '{"updates": 2}', 400, 'unknown field "updates"; want no body, or {}'),
    ("POST", "/pause", {**JSON, "Origin": "http://evil.example"}, "{}", 403, 'a page of "http://evil.example"'),
    ("POST", "/resume", {}, "{}", 415, "/resume takes a JSON body"),
    ("GET", "/pause", {}, None, 405, "/pause takes POST"),
    ("GET", "/frame?after=", {}, None, 400, "/frame takes ?after=N"),
    ("GET", "/frame?after=1x", {}, None, 400, "/frame takes ?after=N"),
    ("GET", "/frame?after=9007199254740992", {}, None, 400, "/frame takes ?after=N"),
    ("GET", "/frame?before=1", {}, None, 400, "/frame takes ?after=N"),
    ("POST", "/click", {}, '{"x": 1, "y": 2}', 415, "/click takes a JSON body: Content-Type: application/json"),
    ("POST", "/quit", {"Content-Type": "application/x-www-form-urlencoded"}, "a=1", 415, "/quit takes a JSON body"),
    ("POST", "/click", {"Content-Type": "text/plain"}, '{"x": 1, "y": 2}', 415, "/click takes a JSON body"),
    ("POST", "/click", JSON, "", 400, "the body is empty" + WANT_CLICK),
    ("POST", "/click", JSON, "{x: 1}", 400, "the body is not JSON: parse error at line 1, column 2"),
    ("POST", "/click", JSON, '{"x": 1, "y": 2} x', 400, "the body is not JSON: parse error at line 1, column 18"),
    ("POST", "/click", JSON, '{"x": 1, "y": 2,}', 400, "the body is not JSON"),
    ("POST", "/click", JSON, "[1, 2]", 400, "the body must be a JSON object" + WANT_CLICK),
    ("POST", "/click", JSON, "5", 400, "the body must be a JSON object" + WANT_CLICK),
    ("POST", "/click", JSON, '{"x": 1}', 400, 'missing field "y"' + WANT_CLICK),
    ("POST", "/click", JSON, '{"x": 1, "y": 2, "z": 3}', 400, 'unknown field "z"' + WANT_CLICK),
    ("POST", "/click", JSON, '{"x": 1, "x": 2, "y": 3}', 400, '"x" is given twice' + WANT_CLICK),
    ("POST", "/click", JSON, '{"x": {"a": 1}, "y": 2}', 400, '"x" is an object; the fields are plain values'),
    ("POST", "/click", JSON, '{"x": [1], "y": 2}', 400, '"x" is an array; the fields are plain values'),
    ("POST", "/click", JSON, '{"x": 1.5, "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": 1.0, "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": 1e2, "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": -1, "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": 4097, "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": 99999999999999999999, "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": "5", "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": true, "y": 2}', 400, WHOLE_X),
    ("POST", "/click", JSON, '{"x": 1e400, "y": 2}', 400, "the body is not JSON: number overflow parsing '1e400'"),
    ("POST", "/click", JSON, '{"x": 5, "y": -0.5}', 400, '"y" must be a whole number from 0 to 4096'),
    ("POST", "/variable", JSON, '{"id": -1, "value": 1}', 400, '"id" must be a whole number from 0 to 4294967295'),
    ("POST", "/variable", JSON, '{"id": 4294967296, "value": 1}', 400, '"id" must be a whole number from 0 to 4294967295'),
    ("POST", "/variable", JSON, '{"id": 61, "value": "250"}', 400, '"value" must be a number'),
    ("POST", "/variable", JSON, '{"id": 61, "value": null}', 400, '"value" must be a number'),
    ("POST", "/variable", JSON, '{"id": 61, "value": -1e309}', 400, "the body is not JSON: number overflow"),
    ("POST", "/variable", JSON, '{"id": 61, "value": NaN}', 400, "the body is not JSON"),
    ("POST", "/variable", JSON, '{"id": 61}', 400, 'missing field "value"' + WANT_VARIABLE),
    ("POST", "/named", JSON, '{"name": 5, "value": 1}', 400, '"name" must be a string'),
    # 4 bytes, signed or as their bit pattern, as on the command line.
    ("POST", "/named", JSON, '{"name": "pump1_ok", "value": 4294967296}', 400,
     '"value" must be a whole number from -2147483648 to 4294967295'),
    ("POST", "/named", JSON, '{"name": "pump1_ok", "value": -2147483649}', 400, '"value" must be a whole number'),
    ("POST", "/named", JSON, '{"name": "pump1_ok", "value": 1.0}', 400, '"value" must be a whole number'),
    ("POST", "/named", JSON, '{"name": "pump1_ok"}', 400, 'missing field "value"' + WANT_NAMED),
    ("POST", "/named", JSON, b'{"name": "\xff", "value": 1}', 400, "the body is not JSON: parse error"),
    ("POST", "/named", JSON, '{"name": "nope", "value": 1}', 404, 'no variable named "nope" is registered'),
    ("POST", "/named", JSON, '{"name": "pump1_ok\\u0000", "value": 1}', 404, 'no variable named "pump1_ok'),
    ("POST", "/quit", JSON, '{"now": 1}', 400, 'unknown field "now"; want no body, or {}'),
    ("POST", "/quit", JSON, "[]", 400, "the body must be a JSON object"),
    ("POST", "/click", JSON, "{" + " " * 1100 + "}", 413, "the body is larger than 1024 bytes"),
]

# Raw bytes -> (status, the reason's start): what no HTTP client library
# sends; {port} is the panel's port.
HOST = b"Host: 127.0.0.1:{port}\r\n"
CHUNKED = b"POST /click HTTP/1.1\r\n" + HOST + b"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
WHOLE_REQUEST = "the request is larger than 10240 bytes, its chunks' sizes, extensions and trailer fields counted"
BAD_STREAMS = [
    (b"HELLO\r\n\r\n", 400, "not an HTTP request: "),
    (b"GET /state HTTP/1.2\r\n" + HOST + b"\r\n", 400, "not an HTTP request: bad version"),
    (b"GET state HTTP/1.1\r\n" + HOST + b"\r\n", 404, "no such path: state"),
    (b"G@T /state HTTP/1.1\r\n" + HOST + b"\r\n", 400, "not an HTTP request: "),
    (b"GET /state HTTP/1.1\r\n" + HOST + b"Content-Length: x\r\n\r\n", 400, "not an HTTP request: "),
    (b"GET /state HTTP/1.1\r\n\r\n", 400, "the request has no Host header"),
    (b"GET /state HTTP/1.1\r\n" + HOST + HOST + b"\r\n", 400, "the request has 2 Host headers"),
    (b"POST /click HTTP/1.1\r\n" + HOST + b"Content-Type: application/json\r\nContent-Length: 1000000000000\r\n\r\n",
     413, "the body is larger than 1024 bytes"),
    (CHUNKED + b"400\r\n" + b" " * 1024 + b"\r\n400\r\n" + b" " * 1024 + b"\r\n0\r\n\r\n", 413,
     "the body is larger than 1024 bytes"),
    (b"GET /state HTTP/1.1\r\n" + HOST + b"X-Big: " + b"a" * 9000 + b"\r\n\r\n", 431,
     "the header is larger than 8192 bytes"),
    # A chunked body's framing counts: one long chunk extension, a long
    # trailer, many chunks of one byte each with an extension, or an
    # extension and a trailer each shorter than the whole, together longer.
    (CHUNKED + b"1;x=" + b"a" * 20000 + b"\r\n{\r\n0\r\n\r\n", 413, WHOLE_REQUEST),
    (CHUNKED + b"2\r\n{}\r\n0\r\nX-Trailer: " + b"a" * 20000 + b"\r\n\r\n", 413, WHOLE_REQUEST),
    (CHUNKED + (b"1;x=" + b"a" * 200 + b"\r\n \r\n") * 60 + b"0\r\n\r\n", 413, WHOLE_REQUEST),
    (CHUNKED + b"1;x=" + b"a" * 8000 + b"\r\n{\r\n0\r\nX-Trailer: " + b"t" * 3000 + b"\r\n\r\n", 413, WHOLE_REQUEST),
]

# Taken as they are: a chunked body with an extension and a trailer within
# the whole request's bounds, and the panel's other name.
TAKEN_STREAMS = [
    (b"POST /variable HTTP/1.1\r\n" + HOST + b"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
     b"d;x=" + b"a" * 500 + b'\r\n{"id": 0, "va\r\n8\r\nlue": 5}\r\n0\r\nX-Trailer: ' + b"t" * 500 + b"\r\n\r\n",
     {"id": 0, "value": 5}),
    (b"POST /variable HTTP/1.1\r\nHost: LocalHost:{port}\r\nOrigin: http://localhost:{port}\r\n"
     b"Content-Type: application/json\r\nContent-Length: 21\r\n\r\n{\"id\": 0, \"value\": 6}", {"id": 0, "value": 6}),
]

# Values at the ends of what the host takes: (path, body, the reply, or the
# body when None)
EXTREMES = [
    ("/variable", {"id": 61, "value": 1.7976931348623157e308}, None),
    ("/variable", {"id": 63, "value": -1.7976931348623157e308}, None),
    ("/variable", {"id": 1, "value": 5e-324}, None),
    ("/variable", {"id": 4294967295, "value": -0.0}, None),
    ("/variable", {"id": 0, "value": 12345678901234567890}, {"id": 0, "value": 1.2345678901234567e19}),
    ("/named", {"name": "pump1_ok", "value": 4294967295}, None),  # its bit pattern
    ("/named", {"name": "pump1_ok", "value": -2147483648}, None),
    ("/named", {"name": "ign1_light", "value": 2147483647}, None),
    # Clicks that no gauge takes change nothing: the frame they name was drawn before them.
    ("/click", {"x": 0, "y": 0}, {"x": 0, "y": 0, "gauge": None, "changed": False}),
    ("/click", {"x": 4096, "y": 4096}, {"x": 4096, "y": 4096, "gauge": None, "changed": False}),
    # On the airspeed gauge, which has no click area.
    ("/click", {"x": 100, "y": 100}, {"x": 100, "y": 100, "gauge": None, "under": "gauge00", "changed": False}),
]


def at_port(port, value):
    """value (text, bytes or a dict of headers) with the panel's port for {port}."""
    if isinstance(value, dict):
        return {k: at_port(port, v) for k, v in value.items()}
    if isinstance(value, bytes):
        return value.replace(b"{port}", b"%d" % port)
    return value.replace("{port}", str(port)) if isinstance(value, str) else value


def refused_while_sending(port, pieces, piece, pause):
    """The reply to a POST whose Content-Length is past the bound, its body
    sent only once the host has answered the header: `pieces` writes of
    `piece` bytes, `pause` seconds apart, as a client sending a large body
    does while the answer comes; then the client's end, and all it reads."""
    head = at_port(port, b"POST /click HTTP/1.1\r\n" + HOST + b"Content-Type: application/json\r\n" +
                   b"Content-Length: %d\r\n\r\n" % (pieces * piece))
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(head)
        select.select([s], [], [], 30)  # the refusal is there to read
        for _ in range(pieces):
            time.sleep(pause)
            s.sendall(b" " * piece)
        s.shutdown(socket.SHUT_WR)
        reply = b""
        while part := s.recv(65536):
            reply += part
    return reply


def reply_of(raw):
    head, _, body = raw.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    return status, json.loads(body) if body else None


class LiveApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        wrapper, examples, pump, dist = ARGS
        cls.live = LivePanel(wrapper, "--panel", os.path.join(examples, "panel.cfg"), "--gauges", pump,
                             "--gauges", dist, "--set", "1=1", "--set", "61=250")

    @classmethod
    def tearDownClass(cls):
        cls.live.kill()

    def click_rocker(self):
        status, reply = self.live.json("POST", "/click", {"x": ROCKER[0], "y": ROCKER[1]})
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["gauge"], "gauge01", reply)
        return reply

    def test_1_bad_requests_are_refused_with_their_reason(self):
        port = self.live.port
        for method, path, headers, body, status, reason in BAD_REQUESTS:
            with self.subTest(method=method, path=path, headers=headers, body=body):
                headers, reason = at_port(port, headers), at_port(port, reason)
                got, reply_headers, data = self.live.request(method, path, body, headers)
                self.assertEqual(got, status, data[:300])
                if method == "HEAD":
                    self.assertEqual(reply_headers["Allow"], "GET")
                    continue
                self.assertEqual(reply_headers["Content-Type"], "application/json")
                error = json.loads(data)["error"]
                self.assertTrue(error.startswith(reason), error)
                if status == 405:
                    self.assertIn(reply_headers["Allow"], reason)
        for data, status, reason in BAD_STREAMS:
            with self.subTest(stream=data[:60]):
                got, reply = reply_of(self.live.raw(at_port(port, data)))
                self.assertEqual(got, status, reply)
                self.assertTrue(reply["error"].startswith(reason), reply["error"])
        # Refused before they ran: the variable the refused posts set is as it was.
        self.assertEqual({v["id"]: v["value"] for v in self.live.state()["variables"]}[61], 250)

    def test_1a_a_refused_body_still_coming_gets_the_refusal_not_a_reset(self):
        # 48 KiB after the refusal, in four writes: the host reads and drops
        # what comes after its answer, so the client neither fails to send
        # nor meets a reset where the answer should be.
        for attempt in range(10):
            with self.subTest(attempt=attempt):
                status, reply = reply_of(refused_while_sending(self.live.port, 4, 12288, 0.005))
                self.assertEqual((status, reply["error"]), (413, "the body is larger than 1024 bytes"))
        # Bounded: a client that goes on sending past 64 KiB, or sends again
        # only after a second, finds the connection closed.
        for pieces, piece, pause in [(256, 65536, 0), (2, 1024, 1.0)]:
            with self.subTest(pieces=pieces, piece=piece, pause=pause):
                with self.assertRaises((BrokenPipeError, ConnectionResetError)):
                    refused_while_sending(self.live.port, pieces, piece, pause)
        # A request taken keeps its connection for the next.
        kept = self.live.connection()
        try:
            for _ in range(2):
                self.assertEqual(self.live.request("GET", "/state", connection=kept)[0], 200)
        finally:
            kept.close()

    def test_2_values_at_the_ends_of_their_ranges_are_taken(self):
        for data, want in TAKEN_STREAMS:
            with self.subTest(stream=data[:60]):
                self.assertEqual(reply_of(self.live.raw(at_port(self.live.port, data))), (200, want))
        for path, body, want in EXTREMES:
            with self.subTest(path=path, body=body):
                status, reply = self.live.json("POST", path, body)
                self.assertEqual(status, 200, reply)
                reply.pop("frame", None)
                self.assertEqual(reply, want or body)
        state = self.live.state()
        values = {v["id"]: v["value"] for v in state["variables"]}
        self.assertEqual(values[61], 1.7976931348623157e308)
        self.assertEqual(values[63], -1.7976931348623157e308)
        named = {n["name"]: n["value"] for n in state["named"]}
        self.assertEqual(named["pump1_ok"], -2147483648)

    def test_3_the_panel_goes_on_and_a_click_still_works(self):
        # Back to values a pilot would see; the earlier tests may have run.
        for body in ({"id": 1, "value": 1}, {"id": 61, "value": 250}, {"id": 63, "value": 0}):
            self.assertEqual(self.live.json("POST", "/variable", body)[0], 200)
        state = self.live.state()
        self.assertEqual(state["window"], {"number": 0, "title": "Engine 1 start", "width": 816, "height": 624})
        self.assertEqual([g["key"] for g in state["gauges"]], ["gauge00", "gauge01", "gauge02"])
        self.assertEqual(rect_of(state, "gauge00"), (16, 16, 584, 592))
        # Named by no `variable` step: the spans their records give.
        spans = {v["id"]: (v.get("low"), v.get("high"), v.get("label"), v.get("states")) for v in state["variables"]}
        self.assertEqual(spans, {1: (0, 1, None, True), 61: (0, 650, None, None), 63: (0, 650, None, None)})
        rocker = rect_of(state, "gauge01")
        updates = state["updates"]

        # The pump is not on: a click changes the rocker alone. A GET
        # /frame?after=N waiting for it gets only the rectangle the click
        # changed, inside the rocker; painted over frame N it is the whole
        # picture. A client further behind, or holding no frame, gets the
        # whole picture.
        self.wait_until(lambda s: s["updates"] >= updates + 2)
        held = self.live.frame()
        for to in ("IGN", "OFF"):
            with self.subTest(rocker_to=to):
                waiting = {}
                waiter = threading.Thread(target=lambda: waiting.update(reply=self.live.frame_reply(after=held[0])))
                waiter.start()
                click = self.click_rocker()
                waiter.join(timeout=30)
                number, width, height, rect, data = waiting["reply"]
                self.assertEqual((number, click["frame"]), (held[0] + 1, held[0] + 1))
                self.assertIsNotNone(rect, "the whole picture came for a client holding the frame before")
                x, y, w, h = rect
                self.assertTrue(rocker[0] <= x and x + w <= rocker[0] + rocker[2] and
                                rocker[1] <= y and y + h <= rocker[1] + rocker[3], (rect, rocker))
                self.assertEqual(len(data), w * h * 4)
                shown = painted(held, rect, data)
                self.assertNotEqual(region((0, width, height, shown), rocker), region(held, rocker))
                self.assertEqual(self.live.frame(), (number, width, height, shown))
                for behind in (held[0] - 1, 0):
                    self.assertEqual(self.live.frame_reply(after=behind), (number, width, height, None, shown))
                # Asked for the rectangles apart, the same change comes as
                # rectangles no larger than that one, inside it.
                _, _, _, rects, pixels = self.live.frame_rects(after=held[0])
                self.assertTrue(rects and all(x <= rx and rx + rw <= x + w and y <= ry and ry + rh <= y + h
                                              for rx, ry, rw, rh in rects), (rects, rect))
                self.assertLessEqual(len(pixels), w * h * 4)
                self.assertEqual(painted_rects(held, rects, pixels), shown)
                held = (number, width, height, shown)

        # The pump on, then nothing changes the picture until the click: the
        # pictures of these values are drawn by the second update from here.
        # Counted from the write: the loop answers it between two updates, so
        # the state read after it counts none that ran before the pump was on.
        self.assertEqual(self.live.json("POST", "/named", {"name": "pump1_ok", "value": 1})[0], 200)
        pumped = self.live.state()["updates"]
        self.wait_until(lambda s: s["updates"] >= pumped + 2)
        before = self.live.frame()
        waiting = {}
        # A GET /frame?after=N made before the click is answered with the
        # click's picture, the first one after N.
        waiter = threading.Thread(target=lambda: waiting.update(frame=self.live.frame(after=before[0], over=before)))
        waiter.start()
        click = self.click_rocker()
        waiter.join(timeout=30)
        self.assertIn("frame", waiting, "the waiting GET /frame was never answered")
        shown = waiting["frame"]
        self.assertEqual(shown[0], before[0] + 1)
        self.assertEqual(click["frame"], shown[0])
        self.assertNotEqual(region(shown, rocker), region(before, rocker), "the rocker did not flip")
        state = self.live.state()
        self.assertGreater(state["updates"], updates, "the panel stopped updating")
        self.wait_until(lambda s: {n["name"]: n["value"] for n in s["named"]}["ign1_light"] == 1)
        keys = self.wait_until(lambda s: any(k["event"] == IGNITOR_KEY_EVENT for k in s["key_events"]))
        self.assertEqual([(k["event"], k["parameter"]) for k in keys["key_events"]], [(IGNITOR_KEY_EVENT, 0)])

    def test_4_frames_pictures_and_the_page(self):
        number, width, height, data = self.live.frame()
        self.assertEqual((width, height, len(data)), (816, 624, 816 * 624 * 4))
        # The same picture as a PNG, while nothing changes it.
        for _ in range(5):
            status, headers, png = self.live.request("GET", "/panel.png")
            self.assertEqual(status, 200)
            self.assertEqual(headers["Content-Type"], "image/png")
            again = self.live.frame()
            if again[0] == number:
                break
            number, width, height, data = again
        picture = Image.open(io.BytesIO(png)).convert("RGBA")
        self.assertEqual(picture.size, (816, 624))
        self.assertEqual(picture.tobytes(), data)
        for path, kind, holds in (("/", "text/html", b'id="panel"'), ("/index.html", "text/html", b"/live.js"),
                                  ("/live.js", "text/javascript", b"/frame?after="),
                                  ("/live.css", "text/css", b"#panel")):
            with self.subTest(path=path):
                status, headers, body = self.live.request("GET", path)
                self.assertEqual(status, 200)
                self.assertTrue(headers["Content-Type"].startswith(kind), headers["Content-Type"])
                self.assertIn(holds, body)
        status, stats = self.live.json("GET", "/stats")
        self.assertEqual(status, 200)
        self.assertEqual(stats["rate"], 18)
        self.assertGreater(stats["steps"], 0)
        self.assertEqual(len(stats["per_step_us"]["gauge_draws"]), 3)
        # The clicks on the rocker so far, their path through the host.
        self.assertGreaterEqual(stats["clicks"], 3)
        self.assertEqual(sorted(stats["per_click_us"]), ["clicked", "drawn", "framed", "waited"])
        self.assertTrue(all(us > 0 for us in stats["per_click_us"].values()), stats["per_click_us"])

    def test_4a_a_second_panel_on_its_port_says_why_it_cannot_listen(self):
        wrapper, examples, pump, dist = ARGS
        r = host_process.run([wrapper, "--panel", os.path.join(examples, "panel.cfg"), "--gauges", pump, "--gauges",
                              dist, "--serve", str(self.live.port)], text=True, stdin=subprocess.DEVNULL)
        self.assertEqual((r.returncode, r.stderr.splitlines()),
                         (1, ["panelhost: error: cannot listen on 127.0.0.1:%d: address already in use" %
                              self.live.port]))

    def test_5_quit_kills_the_gauges_and_ends_the_host(self):
        self.assertEqual(self.live.quit(), 0, self.live.errors())
        self.assertEqual(self.live.errors().splitlines(), [])
        with self.assertRaises(OSError):
            self.live.request("GET", "/state")

    def wait_until(self, holds, seconds=10):
        # By the clock, not by tries: a state round trip takes well under a
        # millisecond, an update at 18 Hz 55 ms.
        deadline = time.monotonic() + seconds
        while True:
            state = self.live.state()
            if holds(state):
                return state
            if time.monotonic() > deadline:
                self.fail("never held in %d s; last state: %s" % (seconds, json.dumps(state)))
            time.sleep(0.005)


if __name__ == "__main__":
    ARGS = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main(verbosity=2)
