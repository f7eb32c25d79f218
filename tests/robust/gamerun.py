"""Runs the built game headless in a scratch copy of its data folder.

Under the dummy video driver no key can be typed, so a run that gets through
start-up is ended the way a window manager would: SIGTERM, which SDL turns into
a quit request, and the title screen then ends the program with status 0.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

ASSETS = ["floor.png", "wall.png", "robot.png", "ball.png", "discus-h.png", "discus-v.png",
          "font.ttf", "REPBEAT.IT", "ball.wav", "discus.wav", "robot.wav", "tick.wav", "timeup.wav"]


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


def _threads(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except FileNotFoundError:
        return 0


def run_game(command, cwd, env, timeout):
    """Starts the game; once the mixer's audio thread exists (so SDL's signal
    handlers are in place) asks it to quit. Returns when it has ended."""
    out_path = os.path.join(cwd, ".stdout")
    err_path = os.path.join(cwd, ".stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        terminated = False
        while proc.poll() is None and time.monotonic() < deadline:
            if _threads(proc.pid) >= 2:
                proc.send_signal(signal.SIGTERM)
                terminated = True
                break
            time.sleep(0.02)
        try:
            status = proc.wait(max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            status = None  # hung
    with open(out_path, "rb") as f:
        stdout = f.read().decode(errors="replace")
    with open(err_path, "rb") as f:
        stderr = f.read().decode(errors="replace")
    os.remove(out_path)
    os.remove(err_path)
    return Outcome(status, stdout, stderr, terminated)
