"""Processes a driver starts: each in a group of its own, ended with its group, and killed
by the kernel should the test itself be killed outright (a CTest timeout)."""

import ctypes
import os
import signal
import subprocess
import sys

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
