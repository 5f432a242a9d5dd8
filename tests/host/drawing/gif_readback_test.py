#!/usr/bin/python3
"""The host's GIF writer read back with Pillow, frame by frame, against the
pictures it was given (gif_cases.exe writes both): exact where the pictures
hold no more colours than a palette, see-through where their alpha is under
128, within a colour distance where they hold more, each colour the same
in every frame; the frames' times as given, to the GIF's centisecond as the
time runs.

usage: gif_readback_test.py WINE-RUN GIF_CASES.exe WORK"""
import os
import shutil
import subprocess
import sys
import unittest

from PIL import Image

WINE_RUN, CASES, WORK = None, None, None


def given(name):
    """[(width, height, ms, rgba bytes)] of the case's pictures."""
    frames = []
    with open(os.path.join(WORK, name + ".frames"), "rb") as f:
        data = f.read()
    at = 0
    while at < len(data):
        end = data.index(b"\n", at)
        w, h, ms = data[at:end].split()
        w, h = int(w), int(h)
        frames.append((w, h, float(ms), data[end + 1:end + 1 + 4 * w * h]))
        at = end + 1 + 4 * w * h
    return frames


def read_back(name):
    """[(RGBA picture, ms)] as Pillow shows the GIF's frames."""
    out = []
    with Image.open(os.path.join(WORK, name + ".gif")) as im:
        for i in range(im.n_frames):
            im.seek(i)
            out.append((im.convert("RGBA").copy(), im.info["duration"]))
    return out


def pixels(w, h, rgba):
    return [tuple(rgba[4 * i:4 * i + 4]) for i in range(w * h)]


class ReadBack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        r = subprocess.run([WINE_RUN, CASES, WORK], capture_output=True, text=True)
        if r.returncode:
            raise AssertionError("gif_cases: %s" % r.stderr)

    def check_frames(self, name, exact=True, most=0):
        pictures, frames = given(name), read_back(name)
        self.assertEqual(len(frames), len(pictures))
        mapped = {}
        for i, ((w, h, _, rgba), (shown, _)) in enumerate(zip(pictures, frames)):
            self.assertEqual(shown.size, (w, h))
            for (x, want), got in zip(enumerate(pixels(w, h, rgba)), shown.getdata()):
                where = "%s frame %d pixel %d,%d" % (name, i, x % w, x // w)
                if want[3] < 128:
                    self.assertEqual(got[3], 0, where + ": see-through")
                    continue
                self.assertEqual(got[3], 255, where)
                if exact:
                    self.assertEqual(got[:3], want[:3], where)
                else:
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(got, want[:3])), most, where)
                    # One palette: a colour comes out the same in every frame.
                    self.assertEqual(mapped.setdefault(want[:3], got[:3]), got[:3], where)

    def test_few_colours_come_back_exactly_with_their_times(self):
        self.check_frames("rectangles")
        self.assertEqual([ms for _, ms in read_back("rectangles")], [60, 60, 900, 60])

    def test_see_through_stays_so_and_what_shows_is_exact(self):
        self.check_frames("see_through")

    def test_many_colours_share_one_palette_within_a_distance(self):
        self.check_frames("gradient", exact=False, most=12)

    def test_a_large_noisy_picture_survives_the_code_tables_clears(self):
        self.check_frames("noise")

    def test_short_frames_keep_the_time_as_it_runs(self):
        self.check_frames("short_frames")
        # 6 ms each: 0.6, 1.2, 1.8, 2.4 and 3.0 centiseconds in, rounded.
        self.assertEqual([ms for _, ms in read_back("short_frames")], [10, 0, 10, 0, 10])


if __name__ == "__main__":
    WINE_RUN, CASES, WORK = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
