"""A suite of scenario files that breaks every way a run can, among files
that pass: a gauge that faults, one that never returns (with --watchdog 1),
one that calls a service slot the host lacks, a file that does not parse, a
picture that differs, a file that fails an expectation and then errs. The
--test tests (the console, JUnit, shards, the HTML report) run it."""
import os

from PIL import Image

# The frame fixture's face, grey where nothing covers it
# (tests/fixtures/fixture_layout.h); a picture all of it differs from.
GREY = (100, 100, 100, 255)


def make(folder, fixtures):
    """The suite's files written into `folder`, in the order of their names:
    their names."""
    fixture = lambda name: os.path.join(fixtures, name)
    frame = fixture("frame_fixture.gau")
    Image.new("RGBA", (64, 48), GREY).save(os.path.join(folder, "grey.png"))
    cases = [
        ("a_passes", "module %s\nclick 15,8\nexpect-key 0xA1=1\n" % frame),
        ("b_faults", "module %s\nupdate 1\n" % fixture("fault_crash.gau")),
        ("c_hangs", "module %s\nupdate 1\nclick 15,8\n" % fixture("fault_never_returns.gau")),
        ("d_no_slot", "module %s\nquery\n" % fixture("fault_stray_slot.gau")),
        ("e_no_parse", "module %s\nclik 15,8\n" % frame),
        ("f_picture", "module %s\nupdate 1\nexpect-png grey.png\n" % frame),
        ("g_fails_then_errs", "module %s\nexpect-key 0xA1=1\nvar nobody=1\n" % frame),
        ("h_passes", "module %s\nupdate 2\n" % frame),
    ]
    names = []
    for name, text in cases:
        with open(os.path.join(folder, name + ".scenario"), "w") as f:
            f.write(text)
        names.append(name + ".scenario")
    return names
