#!/usr/bin/python3
"""Writes every gauge's previews into dist/preview/, as the panel host draws
and plays them: usage: tools/preview.py [--test] [BUILD]   (BUILD: build)

The gauges are the modules of the build's record (BUILD/gauge_modules.tsv,
tools/gauge_modules.py) with the role gauge or example; the previews of each
are the scenario files in its folder's previews/. ./panelhost --test runs
them all, each in a host of its own: each scenario draws its pictures into
dist/preview/ (png, animate) and checks them, and what the gauges do, against
what it expects beside it (expect-png, expect, expect-key), so that a preview
that changes fails. A scenario named NAME.wav.scenario is its sound: it runs
once more with --sound, and the host writes what the gauges played into
dist/preview/NAME.wav. Then the live page at 1024 and 1920 pixels wide
(tests/support/page_preview.py). Wine's own sound output goes into a WAVE
file of its own, never a sound card the machine may lack.

--test: the scenarios only, as ./test.sh runs them; no sound is written."""
import glob
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gauge_modules  # noqa: E402

OUT = os.path.join("dist", "preview")
OUTPUT = "test-results"  # what --test writes of a picture that differs
HOST = "./panelhost"
SINK = os.path.join("tools", "with-alsa-file-sink.sh")
SOUND = ".wav.scenario"
PAGE = os.path.join("tests", "support", "page_preview.py")


def scenarios(build):
    """Every preview scenario of the gauges and examples, by folder."""
    seen, found = set(), []
    for m in gauge_modules.read(build):
        if m.role not in ("gauge", "example") or m.folder in seen:
            continue
        seen.add(m.folder)
        found += sorted(glob.glob(os.path.join(os.path.relpath(m.folder, ROOT), "previews", "*.scenario")))
    return found


def run(work, args):
    """./panelhost with these arguments, Wine's sound output into a WAVE file
    under work (--sound writes the host's own capture where it says)."""
    r = subprocess.run([SINK, work, HOST] + args, stdout=subprocess.DEVNULL if "--sound" in args else None)
    if r.returncode:
        sys.exit("preview: panelhost %s failed (%d)" % (" ".join(args), r.returncode))


def test(work, build, files):
    """The scenarios run as tests; when pictures differ from those they
    expect, the one command that takes the new ones as expected."""
    report = os.path.join(work, "previews.xml")
    r = subprocess.run([SINK, work, HOST, "--test"] + files + ["--junit", report, "--report"])
    if not r.returncode:
        return
    try:
        cases = ET.parse(report).getroot().iter("testcase")
        differ = [c.get("name") for c in cases
                  if any(f.get("message", "").startswith("expected picture ") for f in c.findall("failure"))]
    except (OSError, ET.ParseError):
        differ = []
    if differ:
        print("preview: pictures differ from those the previews expect (%s/index.html shows them side by side); "
              "look at them, and to take them as expected run:\n  %s --test %s --update-expected"
              % (OUTPUT, HOST, " ".join(differ)), file=sys.stderr)
    sys.exit("preview: panelhost --test failed (%d)" % r.returncode)


def main():
    args = sys.argv[1:]
    test_only = args[:1] == ["--test"]
    if test_only:
        args = args[1:]
    if len(args) > 1:
        sys.exit(__doc__)
    build = os.path.abspath(args[0] if args else "build")
    os.chdir(ROOT)
    os.environ["PANELHOST_BUILD"] = build
    os.makedirs(OUT, exist_ok=True)
    work = os.path.join(build, "preview-sound" + ("-test" if test_only else ""))
    files = scenarios(build)
    if not files:
        sys.exit("preview: no gauge of %s has scenario files in previews/" % build)
    try:
        test(work, build, files)
        if not test_only:
            for f in files:
                if f.endswith(SOUND):
                    name = os.path.basename(f)[:-len(SOUND)] + ".wav"
                    run(work, ["--scenario", f, "--sound", os.path.join(OUT, name)])
            # The live page at work, as the README shows it, in headless Chromium.
            page = subprocess.run([SINK, work, "/usr/bin/python3", PAGE, HOST, "examples", OUT],
                                  stdout=subprocess.DEVNULL)
            if page.returncode:
                sys.exit("preview: the live page's screenshots failed (%d)" % page.returncode)
    finally:
        if not test_only:
            subprocess.run([os.path.join(build, "wine-run"), "--end"])
        shutil.rmtree(work, ignore_errors=True)
    if not test_only:
        print("previews written to %s/:" % OUT)
        for name in sorted(os.listdir(OUT)):
            print("  " + name)


if __name__ == "__main__":
    main()
