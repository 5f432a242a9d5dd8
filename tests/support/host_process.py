"""Hosts the tests start (./panelhost runs, live panels), ended with all they
started whatever the outcome, so that a failing test fails in its own time:
the wrapper and every process below it (panelhost.exe, the wrapper's output
filter). A process group would take more: when a host is the first Wine
program of the prefix's session, Wine's session processes (explorer's
desktop among them) join its group, and the tests running beside it share
them. Those end by themselves once the prefix's last program has.

Also the command-line tests' ways to run ./panelhost and to write the files
they hand it."""
import os
import signal
import subprocess
import textwrap


def _children():
    """Every process's children, by the parent's pid, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The command may hold spaces and parentheses; the fields follow its last ')'.
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(entry))
    return children


def below(proc):
    """`proc`'s pid (a subprocess.Popen's) and those of every process below it."""
    children = _children()
    found, todo = [], [proc.pid]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def end(proc):
    """Ends `proc` (a subprocess.Popen) and every process below it, then waits for it."""
    for pid in below(proc):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()


def run(args, timeout=120, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs):
    """subprocess.run(args, ...) for a host, its output captured unless told
    otherwise: on a timeout, or anything else that stops the wait, the host
    and all below it are ended before the exception goes on."""
    with subprocess.Popen(args, stdout=stdout, stderr=stderr, **kwargs) as proc:
        try:
            out, err = proc.communicate(timeout=timeout)
        except BaseException:
            end(proc)
            raise
    return subprocess.CompletedProcess(args, proc.returncode, out, err)


class Wrapper:
    """./panelhost ARGS as a panel designer runs it, through run(): its output
    as text unless told otherwise."""

    def __init__(self, path):
        self.path = path

    def __call__(self, *args, cwd=None, env=None, text=True):
        return run([self.path, *args], text=text, cwd=cwd, env=env)


def write(folder, name, text, dedent=False):
    """Writes `text` into folder/name, its lines' common indent removed when
    `dedent`, and returns the file's path."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(textwrap.dedent(text) if dedent else text)
    return path
