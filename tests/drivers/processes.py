"""Processes a driver starts: each in a group of its own, ended with its group, and killed
by the kernel should the test itself be killed outright (a CTest timeout). Scratch owns
them outside an end-to-end scenario. The standard library alone: packaging/ uses it before
scripts/deps has run."""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def die_with_parent():
    # Runs in the child before exec.
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(args, **options):
    return subprocess.Popen(args, preexec_fn=die_with_parent, start_new_session=True, **options)


def stop_process(process, name, grace=3.0):
    """Ends a process started here and the group it leads: TERM, then KILL."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait(timeout=grace)
            print(f"cleanup: {name} had to be killed", file=sys.stderr)


class Scratch:
    """What a driver here needs of its owner, for those outside a scenario (the tools,
    packaging/): a scratch folder, a log, and what to end, whatever happens."""

    def __init__(self, prefix, log=print):
        self.scratch = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.scratch, 0o755)  # another user's game may read the X side of it
        self.log = log
        self.cleanups = []

    def at_exit(self, function):
        self.cleanups.append(function)

    def end_all(self):
        """Runs what at_exit was given, the last first."""
        while self.cleanups:
            function = self.cleanups.pop()
            try:
                function()
            except Exception as error:  # every other clean-up still has to run
                print(f"cleanup: {error!r}", file=sys.stderr)

    def cleanup(self):
        self.end_all()
        shutil.rmtree(self.scratch, ignore_errors=True)


def tree_seconds(root):
    """Processor time (user and system) of a process and all its descendants."""
    ticks = os.sysconf("SC_CLK_TCK")
    children, times = {}, {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(pid))
        times[int(pid)] = (int(fields[11]) + int(fields[12])) / ticks
    total, todo = 0.0, [root]
    while todo:
        pid = todo.pop()
        total += times.get(pid, 0.0)
        todo.extend(children.get(pid, []))
    return total


def free_port():
    """A loopback port no one listens on now, for a server the test starts."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
