#!/usr/bin/python3
"""The Windows release as a Windows user meets it: the zip (made afresh by
tools/release.py) unpacked into a folder of the C: drive whose path holds a
space, and run there with plain `wine panelhost.exe` or through Wine's
Command Prompt (`cmd /c`, which expands %CD%), the current folder that one,
with Windows paths alone: no wrapper, no Linux path. It draws the panel,
runs the scenario files with --test and --junit, writes a GIF and a sound,
and serves the page, driven with a click; every command README.txt shows
works as written; backslashes, drive letters and spaces in paths, in a
panel.cfg's place and in scenario files, do what forward slashes do; and
nothing in it needs more than Windows' own DLLs.

usage: windows_release_test.py BUILD WORK"""
import glob
import os
import re
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET
import zipfile

import pefile
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import host_process  # noqa: E402
from live_client import LivePanel  # noqa: E402

BUILD, WORK = None, None
TOP = "panelhost-windows"
FOLDER = "Panel Host Test"  # C:\Panel Host Test
WINDOWS = "C:\\" + FOLDER
CLICK_CHECK = os.path.join(ROOT, "tests", "support", "check_click_recording.py")
# What Windows itself has: every DLL a file of the release may import.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll", "ws2_32.dll",
               "mswsock.dll", "winmm.dll", "dsound.dll", "ole32.dll", "shell32.dll"}


def make_prefix(prefix):
    """A Wine prefix of the test's own: the build's, its files linked and its
    registry copied (it is written), as tests/support/own_prefix.sh makes one."""
    source = os.path.join(BUILD, "wineprefix")
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["cp", "-al", source, prefix], check=True)
    for reg in glob.glob(os.path.join(source, "*.reg")):
        os.remove(os.path.join(prefix, os.path.basename(reg)))
        shutil.copyfile(reg, os.path.join(prefix, os.path.basename(reg)))


def wine_env(prefix):
    """What plain Wine needs: the prefix, Wine quiet, and no sound driver, as
    on a machine with no sound card (Wine's drivers, finding none, only take
    their time)."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
               WINEDLLOVERRIDES="winealsa.drv,winepulse.drv=d;mscoree,mshtml=")
    for name in ("PANELHOST_BUILD", "WINE_DSOUND", "WINE_AUDIO"):
        env.pop(name, None)
    return env


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        out = os.path.join(WORK, "out")
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "release.py"), BUILD, "--out", out], check=True,
                       stdout=subprocess.DEVNULL)
        prefix = os.path.join(WORK, "prefix")
        make_prefix(prefix)
        cls.unix = os.path.join(prefix, "drive_c", FOLDER)
        with zipfile.ZipFile(os.path.join(out, TOP + ".zip")) as z:
            names = z.namelist()
            z.extractall(os.path.join(WORK, "unzipped"))
        cls.names = [n[len(TOP) + 1:] for n in names]
        shutil.copytree(os.path.join(WORK, "unzipped", TOP), cls.unix)
        cls.env = wine_env(prefix)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env)

    def wine(self, *args, timeout=120):
        """wine ARGS in the release's folder: (status, stdout, stderr)."""
        r = host_process.run(["wine", *args], cwd=self.unix, env=self.env, timeout=timeout, text=True,
                             stdin=subprocess.DEVNULL)
        return r.returncode, r.stdout, "".join(l for l in r.stderr.splitlines(True) if not l.startswith("ALSA lib"))

    def batch(self, line):
        """`line` run from a batch file in the folder, as typed at its Command Prompt."""
        with open(self.at("run.bat"), "w", newline="\r\n") as f:
            f.write("@%s\n@exit /b %%ERRORLEVEL%%\n" % line)
        return self.wine("cmd", "/c", "run.bat", timeout=300)

    def host(self, *args, timeout=120):
        return self.wine("panelhost.exe", *args, timeout=timeout)

    def at(self, *windows_parts):
        return os.path.join(self.unix, *windows_parts)

    def test_nothing_in_it_needs_more_than_windows(self):
        self.assertIn("panelhost.exe", self.names)
        self.assertIn("README.txt", self.names)
        for name in self.names:
            self.assertFalse(name.lower().endswith((".dll", ".py", ".sh")), name)
            if name.endswith((".exe", ".gau")):
                pe = pefile.PE(self.at(name), fast_load=True)
                pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
                imported = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
                self.assertLessEqual(imported, SYSTEM_DLLS, name)
                self.assertEqual(pe.FILE_HEADER.Machine, 0x14C, name + " is 32-bit")

    def test_every_command_the_readme_shows_works_as_written(self):
        with open(self.at("README.txt"), "rb") as f:
            text = f.read().decode("ascii")
        self.assertNotIn("\n", text.replace("\r\n", ""), "lines end as a Command Prompt's files do")
        raw = text.split("\r\n")
        lines = [l.strip() for l in raw]
        # The exit statuses as the program itself lists them.
        status, out, _ = self.host("--help")
        self.assertEqual(status, 0)
        listed = out[out.index("Exit status:"):].splitlines()[1:]
        readme = lines[lines.index("Exit status (%ERRORLEVEL% after a run)") + 1:]
        self.assertEqual([l.split() for l in listed if l.strip()], [l.split() for l in readme if l])
        # Each command as a Command Prompt runs it, from a batch file in the
        # folder holding the line as written; the live panel has its own
        # test, another machine's panel none.
        commands = [l.strip() for l in raw if re.match(r"  panelhost\.exe (--|dist)", l)]
        commands = [c for c in commands if "--serve" not in c and "C:\\FS" not in c]
        self.assertEqual(len(commands), 5)  # the panel twice, the checks, a sound, an animation
        for command in commands:
            with self.subTest(command=command):
                status, _, err = self.batch(command)
                self.assertEqual(status, 0, err)
        # What they made: the panel, the checks' report, the sound, the GIF.
        with Image.open(self.at("panel.png")) as panel:
            self.assertEqual(panel.size, (816, 624))
        report = ET.parse(self.at("report.xml")).getroot()
        cases = report.iter("testcase")
        self.assertEqual(sorted(c.get("name") for c in cases),
                         sorted(n.replace("/", "\\") for n in self.names if n.endswith(".scenario")))
        self.assertEqual(sum(1 for _ in report.iter("failure")) + sum(1 for _ in report.iter("error")), 0)
        heard = subprocess.run([sys.executable, CLICK_CHECK, self.at("click.wav"), "1"], capture_output=True,
                               text=True)
        self.assertEqual(heard.returncode, 0, heard.stdout + heard.stderr)
        with Image.open(self.at("dist", "preview", "airspeed_sweep.gif")) as gif:
            self.assertEqual(gif.n_frames, 60)

    def test_the_checks_fail_as_they_should(self):
        # A picture the scenario expects, changed: --test says so, status 1,
        # and the JUnit report names the failure.
        expected = self.at("ignitor", "previews", "ignitor_off.png")
        kept = expected + ".kept"
        shutil.copyfile(expected, kept)
        self.addCleanup(os.replace, kept, expected)
        with Image.open(expected) as im:
            im.convert("RGBA").transpose(Image.Transpose.FLIP_TOP_BOTTOM).save(expected)
        status, out, err = self.host("--test", "ignitor\\previews\\ignitor.scenario", "--junit", "failed.xml")
        self.assertEqual(status, 1, out + err)
        self.assertIn("ignitor\\previews\\ignitor.scenario: failed", out)
        failures = list(ET.parse(self.at("failed.xml")).getroot().iter("failure"))
        self.assertEqual(len(failures), 1)
        self.assertIn("expected picture ignitor_off.png", failures[0].get("message"))

    def test_windows_paths_do_what_forward_slashes_do(self):
        # The example panel in a folder with a space, its modules beside it.
        panel_dir = self.at("My Panel")
        os.makedirs(panel_dir, exist_ok=True)
        shutil.copyfile(self.at("examples", "panel.cfg"), os.path.join(panel_dir, "panel.cfg"))
        for module in ("KVR_Q11.Asi.gau", "wzt_sparkbox.gau", os.path.join("examples", "pump_panel.gau")):
            shutil.copyfile(self.at("dist", module), os.path.join(panel_dir, os.path.basename(module)))
        os.makedirs(self.at("my checks", "out dir"), exist_ok=True)
        steps = "set 1=1\nset 61=300\nclick 652,312\nclick 723,317\nupdate 2\nexpect ign1_light=1\n"
        scenarios = {
            "backslashes": "panel %s\\My Panel\\panel.cfg\n%spng out dir\\panel one.png\n" % (WINDOWS, steps),
            "forward": "panel C:/%s/My Panel/panel.cfg\n%spng out dir/panel two.png\n" % (FOLDER, steps),
            "relative": "panel ..\\My Panel\\panel.cfg\ngauges ..\\dist\\examples\n%spng %s\\my checks\\out dir\\"
                        "panel three.png\n" % (steps, WINDOWS),
        }
        for name, text in scenarios.items():
            with open(self.at("my checks", name + ".scenario"), "w") as f:
                f.write(text)
            with self.subTest(scenario=name):
                status, _, err = self.host("--scenario", "my checks\\%s.scenario" % name)
                self.assertEqual(status, 0, err)
        # On the command line: a drive letter, backslashes and spaces, quoted
        # as a Command Prompt quotes them.
        status, _, err = self.batch('panelhost.exe --panel "%CD%\\My Panel\\panel.cfg" --set 1=1 --set 61=300 '
                                    '--click 652,312 --click 723,317 --update 2 '
                                    '--png "%CD%\\my checks\\out dir\\panel four.png"')
        self.assertEqual(status, 0, err)
        pictures = []
        for n in ("one", "two", "three", "four"):
            with Image.open(self.at("my checks", "out dir", "panel %s.png" % n)) as im:
                pictures.append(im.convert("RGBA").tobytes())
        self.assertEqual(pictures[1:], pictures[:1] * 3, "the same picture whichever way the paths were written")

    def test_the_live_page_serves_and_takes_a_click(self):
        live = LivePanel("wine", "panelhost.exe", "--panel", "examples\\panel.cfg", "--gauges", "dist\\examples",
                         "--set", "1=1", env=self.env, cwd=self.unix)
        self.addCleanup(live.kill)
        status, _, page = live.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"<canvas", page)
        status, reply = live.json("POST", "/click", {"x": 652, "y": 312})
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["gauge"], "gauge01")
        self.assertEqual(reply["result"], 0)
        self.assertEqual(live.quit(), 0)


if __name__ == "__main__":
    BUILD, WORK = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
