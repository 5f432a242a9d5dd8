"""A live panel for tests and the benchmark: ./panelhost --panel ... --serve 0
started, its address read from the line it prints, requests to it, and a
clean stop through POST /quit."""
import errno
import http.client
import json
import os
import queue
import signal
import socket
import subprocess
import threading
import time

from host_process import end


class LivePanel:
    def __init__(self, wrapper, *args, env=None, cwd=None, start_timeout=120, preexec_fn=None):
        # A process group of its own, as a terminal gives it: interrupt() is Ctrl-C.
        self.proc = subprocess.Popen([wrapper, *args, "--serve", "0"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=cwd,
                                     start_new_session=True, preexec_fn=preexec_fn)
        self.stdout, self.stderr = [], []
        lines = queue.Queue()
        # Wine's background processes may hold the pipes open after the
        # program ends: the readers are threads, and nothing waits for EOF.
        threading.Thread(target=self._read, args=(self.proc.stdout, self.stdout, lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.stderr, None), daemon=True).start()
        deadline = time.monotonic() + start_timeout
        self.port = None
        while self.port is None:
            try:
                line = lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                self.kill()
                raise RuntimeError("no address within %d s; stderr: %s" % (start_timeout, self.errors()))
            if line is None:
                raise RuntimeError("panelhost ended before serving (status %s): %s" % (self.proc.wait(), self.errors()))
            marker = "live panel at http://127.0.0.1:"
            if marker in line:
                self.port = int(line.split(marker, 1)[1].split("/", 1)[0])
        self.host = "127.0.0.1"

    @staticmethod
    def _read(pipe, keep, lines):
        for raw in pipe:
            line = raw.decode("utf-8", "replace")
            keep.append(line)
            if lines is not None:
                lines.put(line)
        if lines is not None:
            lines.put(None)

    def errors(self):
        return "".join(l for l in self.stderr if not l.startswith("ALSA lib"))

    def connection(self, timeout=30):
        return http.client.HTTPConnection(self.host, self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, connection=None):
        """(status, headers, body bytes). A dict or list body is sent as JSON."""
        headers = dict(headers or {})
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
            headers.setdefault("Content-Type", "application/json")
        c = connection or self.connection()
        try:
            c.request(method, path, body=body, headers=headers)
            r = c.getresponse()
            return r.status, r.headers, r.read()
        finally:
            if connection is None:
                c.close()

    def json(self, method, path, body=None):
        status, _, data = self.request(method, path, body)
        return status, json.loads(data)

    def state(self):
        status, state = self.json("GET", "/state")
        if status != 200:
            raise RuntimeError("GET /state: %d %s" % (status, state))
        return state

    def frame_reply(self, after=None, connection=None):
        """GET /frame[?after=N] as it comes: (number, width, height, rect, RGBA bytes), rect (x, y, w, h)
        when the bytes are only the rectangle changed since frame N, else None and the whole picture."""
        path = "/frame" if after is None else "/frame?after=%d" % after
        status, headers, data = self.request("GET", path, connection=connection)
        if status != 200:
            raise RuntimeError("GET %s: %d %s" % (path, status, data[:200]))
        rect = headers.get("X-Rect")
        rect = tuple(int(v) for v in rect.split(",")) if rect is not None else None
        return int(headers["X-Frame"]), int(headers["X-Width"]), int(headers["X-Height"]), rect, data

    def frame_rects(self, after, connection=None):
        """GET /frame?after=N&rects=many as it comes: (number, width, height, rects, RGBA bytes), rects a list
        of (x, y, w, h) when the bytes are only those rectangles' pixels, one after another, else None."""
        path = "/frame?after=%d&rects=many" % after
        status, headers, data = self.request("GET", path, connection=connection)
        if status != 200:
            raise RuntimeError("GET %s: %d %s" % (path, status, data[:200]))
        if headers.get("X-Rect") is not None:
            raise RuntimeError("GET %s answered with X-Rect, the form for clients that do not ask for rects" % path)
        rects = headers.get("X-Rects")
        rects = [tuple(int(v) for v in r.split(",")) for r in rects.split(";")] if rects is not None else None
        return int(headers["X-Frame"]), int(headers["X-Width"]), int(headers["X-Height"]), rects, data

    def frame(self, after=None, connection=None, over=None):
        """(number, width, height, RGBA bytes) of the whole picture from GET /frame[?after=N]; a reply holding
        only the rectangle changed since frame N is painted over `over`, frame N as this returned it."""
        number, width, height, rect, data = self.frame_reply(after, connection)
        if rect is not None:
            if over is None or over[0] != number - 1 or over[1:3] != (width, height):
                raise RuntimeError("frame %d came as the change from frame %d, which this client does not hold" %
                                   (number, number - 1))
            data = painted(over, rect, data)
        return number, width, height, data

    def raw(self, data, timeout=30):
        """What the server answers to bytes sent as they are, up to its close."""
        with socket.create_connection((self.host, self.port), timeout=timeout) as s:
            s.sendall(data)
            try:
                s.shutdown(socket.SHUT_WR)
            except OSError as e:
                # The server refused what it had read and closed first; its
                # answer is still there to read.
                if e.errno != errno.ENOTCONN:
                    raise
            reply = b""
            while True:
                try:
                    part = s.recv(65536)
                except ConnectionResetError:
                    break
                if not part:
                    break
                reply += part
        return reply

    def quit(self, timeout=60):
        """POST /quit; the exit status once the host has killed its gauges and ended."""
        status, reply = self.json("POST", "/quit", {})
        if status != 200 or reply != {"quit": True}:
            raise RuntimeError("POST /quit: %d %s" % (status, reply))
        return self.proc.wait(timeout=timeout)

    def interrupt(self):
        """Ctrl-C, as the terminal sends it: SIGINT to the wrapper and Wine alike."""
        os.killpg(self.proc.pid, signal.SIGINT)

    def kill(self):
        """Ends the host, whatever state it is in: the wrapper and all below it."""
        if self.proc.poll() is None:
            end(self.proc)


def region(frame, rect):
    """The RGBA bytes of rect (x, y, w, h) in a frame from LivePanel.frame."""
    _, width, _, data = frame
    x, y, w, h = rect
    return b"".join(data[((y + row) * width + x) * 4:((y + row) * width + x + w) * 4] for row in range(h))


def painted(frame, rect, pixels):
    """A frame from LivePanel.frame with rect (x, y, w, h) replaced by pixels, rows top down."""
    _, width, _, data = frame
    x, y, w, h = rect
    out = bytearray(data)
    for row in range(h):
        at = ((y + row) * width + x) * 4
        out[at:at + w * 4] = pixels[row * w * 4:(row + 1) * w * 4]
    return bytes(out)


def painted_rects(frame, rects, pixels):
    """A frame from LivePanel.frame with each of rects replaced by its pixels, which follow one another."""
    at = 0
    for x, y, w, h in rects:
        frame = frame[:3] + (painted(frame, (x, y, w, h), pixels[at:at + w * h * 4]),)
        at += w * h * 4
    if at != len(pixels):
        raise RuntimeError("%d bytes for rectangles of %d" % (len(pixels), at))
    return frame[3]


def rect_of(state, key):
    g = next(g for g in state["gauges"] if g["key"] == key)
    return g["x"], g["y"], g["width"], g["height"]
