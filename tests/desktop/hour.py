#!/usr/bin/python3
"""An hour of play: the installed game, started from its desktop entry on the desktop of
drivers/session.py with PipeWire playing its sound, played blind with keys held as a person
holds them, and measured while it runs.

Figures: resident memory as a slope over minutes 2 to the end; frames drawn and skipped,
message screens, the longest silence of the game's thread in a level and its longest
present (frame_count.so, preloaded through the launcher); the countdown's second fitted from
its read-outs on the screen; audio under-runs as the Pulse server of PipeWire counts
them (its UNDERFLOW events, logged at info level), first shown to move on a planted
300 ms SIGSTOP of the game at the title; pw-top's error column for the game's node
beside it; the load average of the machine. At the end the game must still take a
screenshot on F2 and leave on Escape twice with status 0.

Checks: memory growth under 1 MB, the countdown's second within 1% of the clock's, no
audio under-run in play, no silence of the game's thread over 100 ms in a level and no
present over 50 ms. These hold on an idle machine only: with a 1-minute load average
over 2 at the start the run fails at once and says so (ctest --preset long: the five
minutes and the hour).

    tests/desktop/hour.py hour --deb quandrix_1.0.0_amd64.deb \
        --preload build/tests/frame_count.so --source . --artifacts /tmp
Needs root (drivers/session.py). Exit status 0 when every check held, 1 otherwise; the figures
are printed either way and kept in ARTIFACTS/hour/figures.json (five_minutes: five minutes
of it, into ARTIFACTS/five_minutes).
"""

import fcntl
import json
import os
import pty
import random
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from harness import runner  # noqa: E402

# Label "long": not in ./test (ctest --preset long; both want an idle machine). Alone, and
# skipped (77) where no desktop can be made; a busy machine fails instead.
TESTS = runner.table("desktop.", "long", {"hour": ("hour", 4470),
                                          "five_minutes": ("five_minutes", 870)},
                     ("RUN_SERIAL", "SKIP_RETURN_CODE 77"))
if __name__ == "__main__":
    runner.answer_list(TESTS)  # before the imports of the test itself

import numpy as np  # noqa: E402

from drivers import installed, session  # noqa: E402
from harness import countdown, screen, steering  # noqa: E402
from harness.screen import Failure, check  # noqa: E402
import frame_log  # noqa: E402

REGION = (screen.RIGHT_COLUMN_X, screen.HUD_Y, screen.SCREEN_W, screen.LIVES_Y)
IDLE_LOAD = 2.0  # 1-minute load average above which the machine is not idle
GROWTH_KIB = 1024
COUNTDOWN_WITHIN = 0.01
SILENCE_AT_MOST = 0.100  # s
PRESENT_AT_MOST = 0.050  # s


def log(message):
    print(f"[hour {time.strftime('%H:%M:%S')}] {message}", flush=True)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class PwTop:
    """pw-top under a pseudo-terminal; keeps the error column of the game's node."""

    def __init__(self, desk):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 60, 200, 0, 0))
        self.process = subprocess.Popen(desk.command(["pw-top"], {"TERM": "xterm"}),
                                        stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True)
        os.close(slave)
        self.master = master
        self.errors = None
        self.running = True
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        tail = b""
        while self.running:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if not ready:
                continue
            try:
                tail = (tail + os.read(self.master, 65536))[-8192:]
            except OSError:
                return
            text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[=>]", b" ", tail)
            for row in text.decode(errors="replace").replace("\r", "\n").split("\n"):
                # S ID QUANT RATE WAIT BUSY W/Q B/Q ERR FORMAT NAME: the game's own node
                fields = row.split()
                if fields and fields[-1] == "quandrix" and len(fields) >= 9:
                    try:
                        self.errors = int(fields[8])
                    except ValueError:
                        pass

    def close(self):
        self.running = False
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def frame_counts(frames):
    figures = frames.read()
    return {"drawn": figures["frames"], "skipped": figures["skipped"],
            "message_screens": figures["messages"], "level_s": round(figures["level_us"], 1),
            "longest_silence_ms": round(figures["longest_silence"] * 1000, 1),
            "longest_present_ms": round(figures["longest_present"] * 1000, 1),
            "longest_level_start_ms": round(figures["longest_start"] * 1000, 1),
            "silences": frame_log.longest_spans(figures["silences"]),
            "presents": frame_log.longest_spans(figures["presents"])}


def check_figures(figures):
    growth = figures.get("rss", {}).get("growth_kib_fitted")
    check(growth is not None and growth < GROWTH_KIB,
          f"resident memory grew {growth} KiB from minute 2 (at most {GROWTH_KIB})")
    second = figures["countdown"]["ms_per_second"]
    check(second is not None and abs(second - 1000) <= 1000 * COUNTDOWN_WITHIN,
          f"the countdown's second is {second} ms of the clock")
    check(figures["underflows_in_play"] == 0,
          f"{figures['underflows_in_play']} audio under-runs in play")
    frames = figures["frames"]
    check(frames["longest_silence_ms"] <= SILENCE_AT_MOST * 1000,
          f"the game's thread was silent {frames['longest_silence_ms']} ms in a level "
          f"(longest: {frames['silences']})")
    check(frames["longest_present_ms"] <= PRESENT_AT_MOST * 1000,
          f"a present took {frames['longest_present_ms']} ms (longest: {frames['presents']})")


def arguments(parser):
    parser.add_argument("--deb", required=True)
    parser.add_argument("--preload", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--minutes", type=float, help="in place of the test's own")


def hour(options):
    long_play(options, 60)


def five_minutes(options):
    long_play(options, 5)


def long_play(options, minutes):
    options.minutes = options.minutes or minutes
    reason = session.usable()
    if reason:
        raise runner.Skip(reason)
    load = float(load_average().split()[0])
    if load > IDLE_LOAD:
        raise Failure(f"the machine is not idle (1-minute load average {load:.2f}, over "
                      f"{IDLE_LOAD}); the figures of {options.minutes:g} minutes of play hold "
                      "on an idle machine only")
    subprocess.run([os.path.join(options.source, "scripts", "deps"), "desktop"], check=True)
    assets = screen.Assets(os.path.join(options.source, "data"), options.source)
    scratch = tempfile.mkdtemp(prefix="quandrix-hour-")
    os.chmod(scratch, 0o755)
    root = installed.unpack(os.path.abspath(options.deb), os.path.join(scratch, "root"))
    preload = os.path.join(scratch, "frame_count.so")
    subprocess.run(["cp", options.preload, preload], check=True)
    os.chmod(preload, 0o755)
    commit = subprocess.run(["git", "-C", options.source, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    figures = {"load_average_start": load_average(), "minutes": options.minutes,
               "source_commit": commit, "deb": os.path.abspath(options.deb)}
    failed = None
    # PIPEWIRE_DEBUG=3 (info) logs the UNDERFLOW events.
    desk = session.Desktop(log, pulse_debug="3", keep=os.path.join(options.artifacts, "logs"))
    top = None
    game = None
    try:
        desk.__enter__()
        installed.use_root(desk, root)
        frames = frame_log.Frames(desk, preload)
        game = installed.Game(desk, root, log, env=frames.env(), artifacts=options.artifacts,
                              assets=assets)
        game.wait_message("QUANDRIX", 60)
        sdl = sorted(k for k in game.environment() if k.startswith("SDL"))
        figures["sdl_variables"] = sdl
        top = PwTop(desk)
        time.sleep(3)
        before = (len(desk.underflows()), top.errors)
        game.signal(signal.SIGSTOP)
        time.sleep(0.3)
        game.signal(signal.SIGCONT)
        time.sleep(3)
        after = (len(desk.underflows()), top.errors)
        figures["planted_stop"] = {"underflows_before": before[0], "underflows_after": after[0],
                                   "pw_top_err_before": before[1], "pw_top_err_after": after[1]}
        log(f"planted 300 ms SIGSTOP at the title: Pulse server UNDERFLOW events "
            f"{before[0]} -> {after[0]}, pw-top ERR of the game's node {before[1]} -> {after[1]}")
        check(after[0] > before[0], "the planted stop moved no under-run counter")
        base_underflows, base_err = after
        base_frames = frame_counts(frames)  # none drawn yet at the title

        desk.hold("Return")
        start = time.monotonic()
        cpu_start = cpu_seconds(game.pid)
        end = start + options.minutes * 60
        rss, changes = [], []
        last_value = last_time = None
        next_key = start + 1
        next_return = start + 5
        next_sample = start
        next_load = start
        loads = []
        rng = random.Random(20)
        arrows = ["Left", "Right", "Up", "Down"]
        holds = []
        while time.monotonic() < end:
            now = time.monotonic()
            check(game.alive(), f"the game ended (status {game.status}): {game.output()!r}")
            if now >= next_sample:
                rss.append((now - start, game.rss_kib()))
                next_sample += 10
            if now >= next_load:
                loads.append((round((now - start) / 60, 1), load_average()))
                log(f"minute {(now - start) / 60:.1f}: load {loads[-1][1]}, RSS "
                    f"{rss[-1][1]} KiB, frames {frame_counts(frames)}, underflows "
                    f"{len(desk.underflows()) - base_underflows}")
                next_load += 600
            if now >= next_return:
                desk.hold("Return")  # goes on from a message screen; nothing in a level
                next_return = now + 5
            elif now >= next_key:
                hold = rng.uniform(0.1, 0.25)
                holds.append(hold)
                desk.hold(rng.choice(arrows), hold)
                next_key = time.monotonic() + rng.uniform(0.4, 1.2)
            shot = time.monotonic()
            value, _ = screen.read_countdown(installed.grab_region(desk, REGION), assets)
            if value is not None and value != last_value and last_time is not None:
                changes.append(((last_time + shot) / 2 - start, value))
            if value is not None:
                last_value, last_time = value, shot
            time.sleep(0.05)

        figures["load_average_during"] = loads
        figures["game_cpu_share"] = (cpu_seconds(game.pid) - cpu_start) / (time.monotonic() - start)
        figures["frames"] = frame_counts(frames)
        figures["frames_at_start"] = base_frames
        figures["underflows_in_play"] = len(desk.underflows()) - base_underflows
        figures["pw_top_err_in_play"] = (None if top.errors is None or base_err is None
                                         else top.errors - base_err)
        figures["key_holds_s"] = [round(min(holds), 3), round(float(np.median(holds)), 3),
                                  round(max(holds), 3), len(holds)]
        t = np.array([p[0] for p in rss if p[0] >= 120])
        kib = np.array([p[1] for p in rss if p[0] >= 120], float)
        if len(t) >= 2:
            slope = float(np.polyfit(t, kib, 1)[0])  # KiB per second
            figures["rss"] = {"first_kib": int(rss[0][1]), "at_2_min_kib": int(kib[0]),
                              "last_kib": int(kib[-1]), "slope_kib_per_min": slope * 60,
                              "growth_kib_fitted": slope * (t[-1] - t[0]),
                              "samples": len(t)}
        second, points = countdown.second(changes)
        figures["countdown"] = {"ms_per_second": second and second * 1000, "read_outs": points,
                                "runs": len(countdown.runs(changes))}
        check_figures(figures)

        # Still answering: into a level, F2, then Escape twice.
        steering.recover_level(game)
        path, shot = game.screenshot()
        check(screen.board_up(shot, assets), f"{path} is no picture of a level")
        figures["exit_status"] = game.finish()
        figures["keys_at_end"] = f"F2 wrote {os.path.basename(path)}, Escape twice: status 0"
    except (Failure, session.SessionError, subprocess.SubprocessError) as error:
        failed = f"{error} (load average {load_average()}; at the start {load:.2f})"
    finally:
        figures["load_average_end"] = load_average()
        if top is not None:
            top.close()
        if game is not None:
            game.stop()
        desk.close()
        subprocess.run(["rm", "-rf", scratch])
    figures["failed"] = failed
    with open(os.path.join(options.artifacts, "figures.json"), "w") as f:
        json.dump(figures, f, indent=1)
    log(json.dumps(figures, indent=1))
    if failed:
        raise Failure(failed)


def main():
    # Its figures and logs are the artifacts (build/hour/figures.json).
    return runner.main(__doc__.split("\n\n")[0], TESTS, globals(), arguments)


if __name__ == "__main__":
    sys.exit(main())
