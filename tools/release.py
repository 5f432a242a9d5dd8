#!/usr/bin/python3
"""The Windows release: OUT/windows/ and OUT/panelhost-windows.zip (OUT:
dist), holding what a panel designer copies to a Windows machine:
panelhost.exe, the gauges and the example panel's pump gauge (dist\\), the
example panel (examples\\), every gauge's preview scenario files with the
pictures they expect and the previews already made (dist\\preview\\), and a
README.txt for a Command Prompt. Files keep the places they have in this
tree, so the scenario files' relative paths hold as they are.

usage: tools/release.py [BUILD] [--out OUT]   (BUILD: build)

Each output is made whole beside its target and renamed over it: a folder
windows.partial, then windows; the zip likewise. An existing target that is
not what this writes (a file where the folder goes, a device or a FIFO) is
refused and left as it is."""
import argparse
import glob
import os
import re
import shutil
import stat
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gauge_modules  # noqa: E402

TOP = "panelhost-windows"  # the zip's one folder
STAMP = (2026, 1, 1, 0, 0, 0)  # every entry's time, so that the same files make the same zip


def exit_statuses():
    """[(number, meaning)] as the host names them (host/base/result.h)."""
    with open(os.path.join(ROOT, "host", "base", "result.h")) as f:
        text = f.read()
    numbers = dict(re.findall(r"^\s*(\w+) = (\d+),", text, re.M))
    table = text[text.index("EXIT_STATUSES[]"):]
    table = table[:table.index("};")]
    return [(int(numbers[name]), meaning) for name, meaning in re.findall(r'\{Exit::(\w+), "([^"]*)"\}', table)]


def files(build):
    """{path in the release: file to copy}, with '/' between folders."""
    picked = {"panelhost.exe": os.path.join(build, "host", "panelhost.exe")}
    modules = [m for m in gauge_modules.read(build) if m.role in ("gauge", "example")]
    for m in modules:
        picked[os.path.relpath(m.file, ROOT).replace(os.sep, "/")] = m.file
    picked["examples/panel.cfg"] = os.path.join(ROOT, "examples", "panel.cfg")
    for folder in sorted({m.folder for m in modules}):
        for f in sorted(glob.glob(os.path.join(folder, "previews", "*"))):
            if os.path.isfile(f) and not re.search(r"\.(actual|diff)\.png$", f):
                picked[os.path.relpath(f, ROOT).replace(os.sep, "/")] = f
    for f in sorted(glob.glob(os.path.join(ROOT, "dist", "preview", "*"))):
        if os.path.isfile(f):
            picked["dist/preview/" + os.path.basename(f)] = f
    for path, source in picked.items():
        if not os.path.isfile(source):
            sys.exit("release: %s not built (%s); run ./build.sh" % (path, source))
    return picked


def windows(path):
    return path.replace("/", "\\")


def readme(picked):
    scenarios = [windows(p) for p in sorted(picked) if p.endswith(".scenario")]
    modules = [windows(p) for p in sorted(picked) if p.endswith(".gau")]
    statuses = "\n".join("  %d  %s" % s for s in exit_statuses())
    text = """\
panelhost for Windows: the panel host of the gauges KVR_Q11.Asi and wzt_sparkbox
================================================================================

panelhost.exe loads gauge modules (.gau) as the simulator does, draws them,
clicks them, plays their sounds, checks them against pictures and serves a
live panel to your browser. It needs nothing but Windows: no other program,
no DLL beside it; the gauges use only Windows' own DLLs.

What is in this folder
  panelhost.exe        the panel host
{modules}
                       the gauges (copy them into your simulator's Gauges folder)
  examples\\panel.cfg   the example panel: the airspeed indicator, the ignitor
                       rocker and the fuel pump gauge that drives it
  dist\\preview\\        the previews: pictures, the airspeed sweep (a GIF) and
                       the ignitor's click (a WAVE sound)
  ...\\previews\\*.scenario
                       the scenario files that make and check those previews,
                       beside the pictures they expect

Open a Command Prompt in this folder: in Explorer, type cmd into the address
bar and press Enter; or, from any Command Prompt:
  cd /d "C:\\path\\to\\{top}"
Every path below is relative to this folder; %CD% is the folder itself, and
full paths, with backslashes or forward slashes, work the same:

Draw the example panel into a picture, and look at it
  panelhost.exe --panel examples\\panel.cfg --gauges dist\\examples --set 1=1 --set 61=250 --png panel.png
  start panel.png
  panelhost.exe --panel "%CD%\\examples\\panel.cfg" --gauges "%CD%\\dist\\examples" --png "%CD%\\panel.png"

Your own panel
  panelhost.exe --panel "C:\\FS\\Aircraft\\MyJet\\panel\\panel.cfg" --gauges "C:\\FS\\Gauges" --png panel.png
  Modules are looked up beside the panel.cfg, then in each --gauges folder,
  then in dist\\ under the current folder.

The live panel in your browser
  panelhost.exe --panel examples\\panel.cfg --gauges dist\\examples --set 1=1 --serve
  then open http://127.0.0.1:8618/ (in a second Command Prompt:
  start http://127.0.0.1:8618/). Click the rocker; set variables with the
  sliders. Ctrl-C in the first Command Prompt stops it. The page answers this
  machine only (127.0.0.1).

Run the checks: each scenario file is a test
  panelhost.exe --test {scenarios} --junit report.xml
  echo %ERRORLEVEL%
  A picture that no longer matches is written beside the one expected, as
  NAME.actual.png and NAME.diff.png.

A sound, and an animation
  panelhost.exe dist\\wzt_sparkbox.gau --wait 200 --click 28,47 --wait 300 --sound click.wav
  start click.wav
  panelhost.exe --scenario airspeed\\previews\\airspeed_sweep.scenario
  start dist\\preview\\airspeed_sweep.gif

Every option: panelhost.exe --help

Exit status (%ERRORLEVEL% after a run)
{statuses}
""".format(modules="\n".join("  " + m for m in modules), top=TOP, scenarios=" ".join(scenarios), statuses=statuses)
    return text.replace("\n", "\r\n").encode("ascii")


def refuse_unless(path, is_kind, kind):
    """Exits when `path` exists and is not a `kind`: nothing of it is touched."""
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return
    if not is_kind(mode):
        sys.exit("release: %s: not a %s; it is not replaced" % (path, kind))


def write_folder(target, picked, text):
    refuse_unless(target, stat.S_ISDIR, "folder")
    partial = target + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    for path, source in picked.items():
        to = os.path.join(partial, *path.split("/"))
        os.makedirs(os.path.dirname(to), exist_ok=True)
        shutil.copyfile(source, to)
    with open(os.path.join(partial, "README.txt"), "wb") as f:
        f.write(text)
    shutil.rmtree(target, ignore_errors=True)
    os.rename(partial, target)


def write_zip(target, folder):
    refuse_unless(target, stat.S_ISREG, "regular file")
    partial = target + ".partial"
    entries = []
    for root, _dirs, names in os.walk(folder):
        for name in names:
            full = os.path.join(root, name)
            entries.append((os.path.relpath(full, folder).replace(os.sep, "/"), full))
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, full in sorted(entries):
            info = zipfile.ZipInfo(TOP + "/" + name, STAMP)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(full, "rb") as f:
                z.writestr(info, f.read())
    os.replace(partial, target)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--out", default=os.path.join(ROOT, "dist"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    picked = files(build)
    os.makedirs(args.out, exist_ok=True)
    folder = os.path.join(args.out, "windows")
    write_folder(folder, picked, readme(picked))
    write_zip(os.path.join(args.out, TOP + ".zip"), folder)
    print("release written to %s/ and %s.zip" % (folder, os.path.join(args.out, TOP)))


if __name__ == "__main__":
    main()
