#!/usr/bin/python3
"""What the host writes never destroys a file: pictures, diffs, expected
pictures, JUnit reports, recordings, snapshots and sounds go to a regular
file or a new name, never over a file the run reads (whatever the spelling of
its path) nor over a file of another kind, and a write that fails (a full
disk) is an error line and a failing status that leaves the target as it was.

usage: outputs_test.py PATH/TO/panelhost FIXTURE_DIR"""
import contextlib
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import host_process  # noqa: E402
from live_client import LivePanel  # noqa: E402

WRAPPER, FIXTURES = None, None
LIVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "live")


def fixture(name):
    return os.path.join(FIXTURES, name)


def run(*args, cwd=None, preexec_fn=None):
    return host_process.run([WRAPPER, *args], text=True, cwd=cwd, preexec_fn=preexec_fn)


def full_disk(size):
    """For preexec_fn: no file of the process grows past `size` bytes, and a
    write beyond it fails as on a full disk (no signal)."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def files_in(folder):
    """{name: bytes} of every file under `folder`, folders and other files as their kind."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            found[name] = "link to " + os.readlink(path)
        elif os.path.isdir(path):
            found[name] = "folder"
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                found[name] = f.read()
        else:
            found[name] = "special"
    return found


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


class Work:
    """A folder of the files the cases name, each a scenario, panel or file
    an output might land on."""

    def __init__(self, folder):
        frame = fixture("frame_fixture.gau")
        write(folder, "self.scenario", f"module {frame}\nexpect-png self.scenario\n")
        write(folder, "png_self.scenario", f"module {frame}\npng png_self.scenario\n")
        write(folder, "plain.scenario", f"module {frame}\nupdate 1\n")
        # A scenario named as the diff of its own expected picture.
        write(folder, "ref.diff.png", f"module {frame}\nset 7=60\nexpect-png ref.png\n")
        Image.new("RGBA", (64, 48), (255, 0, 0, 255)).save(os.path.join(folder, "ref.png"))
        Image.new("RGBA", (4, 4), (0, 0, 255, 255)).save(os.path.join(folder, "old.png"))
        shutil.copy(os.path.join(LIVE, "fixture_panel.cfg"), os.path.join(folder, "panel.cfg"))
        write(folder, "notes.txt", "a designer's notes\n")
        os.mkdir(os.path.join(folder, "folder"))
        os.mkdir(os.path.join(folder, "sub"))
        os.mkfifo(os.path.join(folder, "fifo"))
        os.symlink("plain.scenario", os.path.join(folder, "alias.xml"))


class Refused(unittest.TestCase):
    def test_each_is_an_error_line_and_exit_1_and_every_file_stays(self):
        frame = fixture("frame_fixture.gau")
        cases = [
            # A file the run reads, by the name it was read by or another.
            (["--panel", "panel.cfg", "--gauges", FIXTURES, "--serve", "0", "--record", "panel.cfg"],
             "panel.cfg: a file this run reads; it is not replaced"),
            (["--test", "self.scenario", "--update-expected"], "self.scenario: a file this run reads"),
            (["--scenario", "png_self.scenario"], "png_self.scenario: a file this run reads"),
            (["--test", "plain.scenario", "--junit", "plain.scenario"], "plain.scenario: a file this run reads"),
            # A folder that is not there, named.
            (["--panel", "panel.cfg", "--gauges", FIXTURES, "--serve", "0", "--record", "gone/s.scenario"],
             "gone/s.scenario: cannot write a recording of the live panel: the folder gone does not exist"),
            ([frame, "--png", "sub/gone/x.png"], "sub/gone/x.png: cannot write a PNG picture: the folder sub/gone does "
                                                 "not exist"),
            # The output folder a file, not a folder.
            (["--test", "ref.diff.png", "--output", "notes.txt"], "notes.txt: a file, not a folder"),
            (["--test", "plain.scenario", "--junit", "sub/../plain.scenario"], "a file this run reads"),
            (["--test", "plain.scenario", "--junit", "alias.xml"], "alias.xml: a file this run reads"),
            (["--test", "plain.scenario", "--junit", "PLAIN.scenario"], "a file this run reads"),
            ([frame, "--png", frame], "frame_fixture.gau: a file this run reads"),
            # Names that are no regular file.
            ([frame, "--png", "NUL"], "NUL: a Windows device name (NUL), not a file"),
            ([frame, "--png", "COM1.png"], "COM1.png: a Windows device name (COM1), not a file"),
            (["--test", "plain.scenario", "--junit", "COM1.xml"], "COM1.xml: a Windows device name (COM1), not a file"),
            ([frame, "--png", "/dev/full"], "/dev/full: not a regular file"),
            ([frame, "--png", "folder"], "folder: a folder, not a file"),
            ([frame, "--png", "fifo"], "fifo: not a regular file"),
            ([frame, "--sound", "fifo"], "fifo: not a regular file"),
            ([frame, "--sound", "folder"], "folder: a folder, not a file"),
            # A file of another kind.
            ([frame, "--png", "notes.txt"], "notes.txt: not a PNG picture; it is not replaced"),
            (["--test", "plain.scenario", "--junit", "old.png"], "old.png: not an XML report; it is not replaced"),
            (["--panel", "panel.cfg", "--gauges", FIXTURES, "--serve", "0", "--record", "notes.txt"],
             "notes.txt: not a recording of the live panel; it is not replaced"),
            ([frame, "--sound", "notes.txt"], "notes.txt: not a WAVE sound; it is not replaced"),
            ([frame, "--animate", "notes.txt", "--update", "2"], "notes.txt: not a GIF animation; it is not replaced"),
        ]
        for args, words in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                Work(tmp)
                before = files_in(tmp)
                r = run(*args, cwd=tmp)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                said = [l for l in (r.stdout + r.stderr).splitlines() if words in l]
                self.assertEqual(len(said), 1, r.stdout + r.stderr)
                self.assertEqual(files_in(tmp), before)

    def test_an_output_of_its_own_kind_or_an_empty_file_is_replaced(self):
        frame = fixture("frame_fixture.gau")
        with tempfile.TemporaryDirectory() as tmp:
            Work(tmp)
            write(tmp, "empty.png", "")
            write(tmp, "old.xml", "<?xml version=\"1.0\"?>\n<old/>\n")
            for args, out in [([frame, "--png", "old.png"], "old.png"), ([frame, "--png", "empty.png"], "empty.png"),
                              (["--test", "plain.scenario", "--junit", "old.xml"], "old.xml")]:
                with self.subTest(args=args):
                    r = run(*args, cwd=tmp)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    if out.endswith(".png"):
                        with Image.open(os.path.join(tmp, out)) as im:
                            self.assertEqual(im.size, (64, 48))
                    else:
                        with open(os.path.join(tmp, out)) as f:
                            self.assertIn('<testcase classname="panelhost" name="plain.scenario"', f.read())
            self.assertEqual([n for n in os.listdir(tmp) if n.endswith(".partial")], [])


@contextlib.contextmanager
def wine_running():
    """A live panel held open, so that the prefix's wineserver is running
    before a host with limited writes starts and none inherits the limit."""
    live = LivePanel(WRAPPER, "--panel", os.path.join(LIVE, "fixture_panel.cfg"), "--gauges", FIXTURES)
    try:
        yield
    finally:
        try:
            live.quit()
        finally:
            live.kill()


class FullDisk(unittest.TestCase):
    """Writes beyond 1 KiB fail as on a full disk: the old file stays whole,
    no part of the new one is left, and the host says so."""
    LIMIT = 1024  # the panel's picture and a report of 20 files are larger

    def test_a_failed_write_is_an_error_line_and_exit_1(self):
        with wine_running(), tempfile.TemporaryDirectory() as tmp:
            Work(tmp)
            write(tmp, "old.xml", "<?xml version=\"1.0\"?>\n<old/>\n")
            cases = [(["--panel", "panel.cfg", "--gauges", FIXTURES, "--png", "old.png"],
                      "old.png: cannot write a PNG picture: "),
                     (["--test", *["plain.scenario"] * 20, "--junit", "old.xml"],
                      "old.xml: cannot write an XML report: ")]
            for args, words in cases:
                with self.subTest(args=args[:4]):
                    before = files_in(tmp)
                    r = run(*args, cwd=tmp, preexec_fn=full_disk(self.LIMIT))
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    lines = r.stderr.splitlines()
                    self.assertEqual(len(lines), 1, r.stderr)
                    self.assertTrue(lines[0].startswith("panelhost: error: " + words), lines[0])
                    self.assertEqual(files_in(tmp), before)

    def test_a_snapshot_that_cannot_be_written_is_answered_500(self):
        with wine_running(), tempfile.TemporaryDirectory() as tmp:
            shutil.copy(os.path.join(LIVE, "fixture_panel.cfg"), os.path.join(tmp, "panel.cfg"))
            live = LivePanel(WRAPPER, "--panel", "panel.cfg", "--gauges", FIXTURES, "--record", "session.scenario",
                             cwd=tmp, preexec_fn=full_disk(self.LIMIT))
            self.addCleanup(live.kill)
            status, reply = live.json("POST", "/snapshot", {})
            self.assertEqual(status, 500, reply)
            self.assertIn("session-1.png: cannot write a PNG picture: ", reply["error"])
            self.assertEqual(live.quit(), 0)
            # The recording, small, is whole; no picture and no part of one.
            self.assertEqual(sorted(os.listdir(tmp)), ["panel.cfg", "session.scenario"])


class Recording(unittest.TestCase):
    def test_a_session_that_ends_on_a_stuck_callback_keeps_its_recording(self):
        # The recording's lines go into a new file beside it as they come; a
        # host that ends for good on a callback that never returns still
        # renames it into place.
        with tempfile.TemporaryDirectory() as tmp:
            live = LivePanel(WRAPPER, "--panel", os.path.join(LIVE, "stuck_panel.cfg"), "--gauges", FIXTURES,
                             "--watchdog", "1", "--record", "stuck.scenario", cwd=tmp)
            self.addCleanup(live.kill)
            self.assertEqual(live.json("POST", "/variable", {"id": 7, "value": 30})[0], 200)
            live.json("POST", "/click", {"x": 15, "y": 8})
            self.assertEqual(live.proc.wait(timeout=60), 5)
            self.assertEqual(os.listdir(tmp), ["stuck.scenario"])
            with open(os.path.join(tmp, "stuck.scenario")) as f:
                lines = f.read().splitlines()
            self.assertTrue(lines[0].startswith("# Recorded from the live panel"), lines)
            self.assertIn("set 7=30", lines)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    WRAPPER, FIXTURES = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
