#!/usr/bin/python3
"""The gauges' sound from the command line, with the real ignitor: --sound
writes what it played, placed where its Play came on the run's clock and
mixed sample for sample as the click's bytes say, on a machine with no sound
device; expect-sound counts its plays; what --sound refuses.

usage: sound_cli_test.py PATH/TO/panelhost IGNITOR.gau"""
import os
import shutil
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import host_process  # noqa: E402
import pe_resources  # noqa: E402
from waves import frames  # noqa: E402

WRAPPER, IGNITOR = None, None
RATE = 44100
run = None


def click_samples():
    """The click's 8-bit samples, as the module holds them."""
    _, resources = pe_resources.load_resources(IGNITOR)
    image = next(r.data for r in resources if r.type_id == 10 and r.name == "CLICK")
    at = image.index(b"data")
    size = int.from_bytes(image[at + 4:at + 8], "little")
    return image[at + 8:at + 8 + size]


def expected_click(samples):
    """The click at 22,050 Hz as the mix plays it at 44,100: each sample, then
    the point half way to the next (the last held), as 16-bit levels."""
    level = [(s - 128) / 128 for s in samples]
    out = []
    for k, v in enumerate(level):
        nxt = level[k + 1] if k + 1 < len(level) else v
        out += [v, (v + nxt) / 2]
    return [max(-32768, min(32767, round(x * 32768))) for x in out]


class Sound(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, True)
        # No ALSA file sink and Wine's sound drivers off: a machine with no
        # sound device, where the host's own takes the gauges' sounds.
        self.env = dict(os.environ, WINE_AUDIO="none")

    def scenario(self, body):
        return host_process.write(self.dir, "run.scenario",
                                  "module %s\n%s" % (IGNITOR, textwrap.dedent(body).lstrip("\n")))

    def test_the_click_lands_where_it_was_played_as_its_bytes_say(self):
        wav = os.path.join(self.dir, "click.wav")
        scenario = self.scenario("""
            update 2
            click 28,47
            update 1
            wait 100
            expect-sound CLICK=1
            expect-sound click=1
            expect-sound *=1
            """)
        r = run("--scenario", scenario, "--sound", wav, env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        rate, got = frames(wav)
        self.assertEqual(rate, RATE)
        # Three updates at 18 a second and the wait.
        self.assertEqual(len(got), round((3 / 18 + 0.1) * RATE))
        onset = round(2 / 18 * RATE)
        click = expected_click(click_samples())
        left = [round(f[0] * 32768) for f in got]
        right = [round(f[1] * 32768) for f in got]
        self.assertEqual(left, right, "a mono buffer on both sides")
        self.assertTrue(all(v == 0 for v in left[:onset]), "silence before the click's update")
        self.assertTrue(all(v == 0 for v in left[onset + len(click):]), "silence after it")
        worst = max(abs(a - b) for a, b in zip(left[onset:onset + len(click)], click))
        self.assertLessEqual(worst, 1, "the click as its bytes say, to a 16-bit step")

    def test_expect_sound_counts_the_plays_and_names_what_it_missed(self):
        scenario = self.scenario("""
            click 28,47
            expect-sound CLICK=2
            expect-sound BEEP=0
            expect-sound BEEP=1
            expect-sound *=0
            """)
        r = run("--scenario", scenario, env=self.env)
        self.assertEqual(r.returncode, 1, r.stderr)
        where = scenario + ":"
        failures = [l for l in r.stderr.splitlines() if l.startswith(where)]
        self.assertEqual(failures, [
            where + "3: expected sound CLICK started 2 times, got 1",
            where + "5: expected sound BEEP started 1 time, got 0 (no gauge made a buffer of that name)",
            where + "6: expected the gauges' sounds started 0 times, got 1",
        ])

    def test_what_sound_refuses(self):
        scenario = self.scenario("click 28,47\n")
        listing = host_process.write(self.dir, "list.txt", "not a sound\n")
        cases = [
            (["--test", scenario, "--sound", os.path.join(self.dir, "x.wav")], 2,
             "--sound writes the sound of one run, not of --test's files"),
            (["--scenario", scenario, "--sound", self.dir], 1, self.dir),
            (["--scenario", scenario, "--sound", listing], 1, "list.txt"),
            (["--scenario", scenario, "--sound"], 2, "--sound needs a value"),
        ]
        for args, status, said in cases:
            with self.subTest(args=args[-2:]):
                r = run(*args, env=self.env)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(said, r.stderr)
        with open(listing) as f:
            self.assertEqual(f.read(), "not a sound\n", "a file of another kind is not replaced")


if __name__ == "__main__":
    WRAPPER, IGNITOR = sys.argv[1], sys.argv[2]
    run = host_process.Wrapper(WRAPPER)
    unittest.main(argv=sys.argv[:1])
