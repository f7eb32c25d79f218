"""Runs the built game headless in a scratch copy of its data folder.

Under the dummy video driver no key can be typed, so a run that gets through
start-up is ended the way a window manager would: SIGTERM, which SDL turns into
a quit request, and the title screen then ends the program with status 0.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness.screen import ASSETS  # noqa: E402  (src/assets.txt: a copy holds these alone)


class Outcome:
    def __init__(self, status, stdout, stderr, terminated):
        self.status = status          # exit status, or -signal
        self.stdout = stdout
        self.stderr = stderr
        self.terminated = terminated  # we sent SIGTERM because it got through start-up


def headless_env(extra=None):
    env = dict(os.environ)
    env["SDL_VIDEODRIVER"] = "dummy"
    env["SDL_AUDIODRIVER"] = "dummy"
    env.update(extra or {})
    return env


def scratch_copy(data_dir):
    work = tempfile.mkdtemp(prefix="quandrix-robust-")
    for name in ASSETS:
        shutil.copy(os.path.join(data_dir, name), work)
    return work


SLEEP_CALLS = {"35", "230"}  # nanosleep, clock_nanosleep on x86-64


def _waiting_at_title(pid):
    """The title screen sleeps 10 ms at a time while no key comes, after the mixer's
    thread is up; nothing in start-up before it sleeps. Only then is a quit request
    sure to be answered by the game rather than race one of its own fatal errors."""
    try:
        if len(os.listdir(f"/proc/{pid}/task")) < 2:
            return False
        with open(f"/proc/{pid}/syscall") as f:
            return f.read().split(" ")[0] in SLEEP_CALLS
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return False


def run_game(command, cwd, env, timeout):
    """Starts the game and, once it waits at the title screen, asks it to quit.
    Returns when it has ended (status None: it hung and was killed)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        terminated = False
        asleep = 0
        while proc.poll() is None and time.monotonic() < deadline:
            asleep = asleep + 1 if _waiting_at_title(proc.pid) else 0
            if asleep == 3:
                proc.send_signal(signal.SIGTERM)
                terminated = True
                break
            time.sleep(0.02)
        try:
            status = proc.wait(max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            status = None
        out.seek(0)
        err.seek(0)
        stdout = out.read().decode(errors="replace")
        stderr = err.read().decode(errors="replace")
    return Outcome(status, stdout, stderr, terminated)
