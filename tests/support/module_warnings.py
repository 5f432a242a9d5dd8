"""The warnings the project's own modules give as the host installs them,
for the tests that read a run's error output whole. The airspeed gauge's OFF
flag chooses its image 1 (the power on) by its value, and its module has no
bitmap 8196, the host's id for that image: the flag then shows nothing."""

AIRSPEED = ('panelhost: warning: gauge "KVR_Q11.Asi": icon 8195: image_count is 2, but the module has no bitmap '
            'resource 8196: a value that chooses it shows nothing')
KNOWN = (AIRSPEED,)
# As --test reports them under a file's line.
REPORTED = tuple("  warning: " + w[len("panelhost: warning: "):] for w in KNOWN)


def others(text):
    """The lines of `text` that are no known warning of the project's modules,
    as the host prints them or as --test reports them."""
    return [line for line in text.splitlines() if line not in KNOWN and line not in REPORTED]
