#!/usr/bin/python3
"""Writes every gauge's previews into dist/preview/, as the panel host draws
and plays them: usage: tools/preview.py [BUILD]   (BUILD: build)

The gauges are the modules of the build's record (BUILD/gauge_modules.tsv,
tools/gauge_modules.py) with the role gauge or example; each one whose folder
holds a previews.py gets what that file describes. It holds PREVIEWS, a list
of previews, each a dict naming its file by its kind:
  {"png": NAME, "steps": [...]}   the picture after the steps
  {"gif": NAME, "frames": [([...], MS), ...], "background": (R, G, B)}
                                  an animation: each frame the picture after
                                  its steps (all in one run), shown MS
                                  milliseconds, laid over the background colour
  {"wav": NAME, "steps": [...]}   what the gauges play through DirectSound
                                  during the steps
Steps are ./panelhost options (--set, --click, --update, --wait, ...), run on
the gauge's module; with "panel": PANEL_CFG and "gauges": [FOLDER, ...]
(paths from the top of the tree) on that panel's window instead. Every run
plays its sound into a WAVE file (tools/with-alsa-file-sink.sh), never a
sound card the machine may lack."""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
# A gauge's previews.py may use the helpers its art.py does (gauge_header).
sys.path.insert(1, os.path.join(ROOT, "tools", "art"))
import gauge_modules  # noqa: E402

OUT = os.path.join("dist", "preview")
HOST = "./panelhost"
SINK = os.path.join("tools", "with-alsa-file-sink.sh")


def descriptions(build):
    """(module, PREVIEWS) for each gauge whose folder describes previews."""
    seen = set()
    for m in gauge_modules.read(build):
        path = os.path.join(m.folder, "previews.py")
        if m.role not in ("gauge", "example") or m.folder in seen or not os.path.isfile(path):
            continue
        seen.add(m.folder)
        spec = importlib.util.spec_from_file_location("gauge_previews", path)
        described = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(described)
        yield m, described.PREVIEWS


def target(module, preview):
    """What the host loads: the gauge's module, or a panel."""
    if "panel" not in preview:
        return [module.file]
    args = ["--panel", preview["panel"]]
    for folder in preview.get("gauges", []):
        args += ["--gauges", folder]
    return args


def run(work, args):
    """./panelhost with these arguments, its sound into work/OUT.wav."""
    r = subprocess.run([SINK, work, HOST] + args, capture_output=True, text=True)
    if r.returncode:
        sys.exit("preview: panelhost %s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.strip()))


def picture(module, p, work):
    run(work, target(module, p) + p["steps"] + ["--png", os.path.join(OUT, p["png"])])


def sound(module, p, work):
    run(work, target(module, p) + p["steps"])
    # The file plugin leaves the sizes unset; sox writes a tidy copy.
    subprocess.run(["sox", "--ignore-length", os.path.join(work, "OUT.wav"), os.path.join(OUT, p["wav"])],
                   check=True)


def animation(module, p, work):
    from PIL import Image
    frames = p["frames"]
    with tempfile.TemporaryDirectory() as tmp:
        args = target(module, p)
        for i, (steps, _ms) in enumerate(frames):
            args += steps + ["--png", os.path.join(tmp, "%03d.png" % i)]
        run(work, args)
        pictures = []
        for i in range(len(frames)):
            with Image.open(os.path.join(tmp, "%03d.png" % i)) as im:
                flat = Image.new("RGBA", im.size, tuple(p["background"]) + (255,))
                flat.alpha_composite(im.convert("RGBA"))
                pictures.append(flat.convert("RGB"))

    # One palette for every frame, so colours do not flicker: taken from the
    # first frame, the last, and those a quarter and half way through.
    w, h = pictures[0].size
    samples = [pictures[0], pictures[len(pictures) // 4], pictures[len(pictures) // 2], pictures[-1]]
    montage = Image.new("RGB", (w * len(samples), h))
    for i, im in enumerate(samples):
        montage.paste(im, (i * w, 0))
    palette = montage.quantize(colors=255, method=Image.Quantize.MEDIANCUT)
    gif = [im.quantize(palette=palette, dither=Image.Dither.NONE) for im in pictures]
    gif[0].save(os.path.join(OUT, p["gif"]), save_all=True, append_images=gif[1:],
                duration=[ms for _steps, ms in frames], loop=0, optimize=False)


KINDS = {"png": picture, "wav": sound, "gif": animation}


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    build = sys.argv[1] if len(sys.argv) == 2 else "build"
    os.chdir(ROOT)
    build = os.path.abspath(build)
    os.environ["PANELHOST_BUILD"] = build
    os.makedirs(OUT, exist_ok=True)
    work = os.path.join(build, "preview-sound")
    written = []
    try:
        for module, previews in descriptions(build):
            for p in previews:
                kinds = [k for k in KINDS if k in p]
                if len(kinds) != 1:
                    sys.exit("preview: %s/previews.py: a preview names one file, png, gif or wav: %r"
                             % (module.folder, p))
                KINDS[kinds[0]](module, p, work)
                written.append(p[kinds[0]])
    finally:
        subprocess.run([os.path.join(build, "wine-run"), "--end"])
        shutil.rmtree(work, ignore_errors=True)
    print("previews written to %s/:" % OUT)
    for name in written:
        print("  " + name)


if __name__ == "__main__":
    main()
