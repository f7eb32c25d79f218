"""The desktop scenarios of the game played: with its sound heard and its mixer's calls
checked (play), at an output scale of 2 (scale2), with no sound at all (no_sound)."""

import json
import os
import shutil
import subprocess
import tempfile
import time

import numpy as np

from drivers import session
from harness import screen
from harness.common import check_common_behaviour
from harness.screen import check
import effects
import frame_log
import monitor
from checks import MATCH, log, check_environment, check_sharp, Screen, steer_with, play_out_with


def audio_driver(desk, pid):
    """Which of SDL's audio drivers the game plays through, from the server's side."""
    deadline = time.monotonic() + 10
    while True:
        listing = desk.run(["pactl", "--format=json", "list", "sink-inputs"]).stdout
        for stream in json.loads(listing or b"[]"):
            props = stream.get("properties", {})
            if props.get("application.process.id") == str(pid):
                api = props.get("client.api", "")
                driver = "pulseaudio" if api == "pipewire-pulse" else f"pipewire ({api})"
                return driver, stream.get("sample_specification", "")
        check(time.monotonic() < deadline, "the game has no stream on the sound server")
        time.sleep(0.2)


def raised_threads(desk, pid):
    """The threads of the sound servers and of the game (pid) that rtkit raised above
    normal priority, as "name policy priority" (a desktop's rtkit serves all three)."""
    found = []
    for process in (desk.procs["pipewire"].pid, desk.procs["pipewire-pulse"].pid, pid):
        rows = subprocess.run(["ps", "-L", "-o", "cls=,rtprio=,ni=,comm=", "-p", str(process)],
                              capture_output=True, text=True).stdout
        for policy, rtprio, nice, name in (row.split(None, 3) for row in rows.splitlines()):
            if policy in ("RR", "FF"):
                found.append(f"{name} {policy} {rtprio}")
            elif policy == "TS" and int(nice) < 0:
                found.append(f"{name} nice {nice}")
    return found


def steer(run, game, desk, events):
    """Arrows held across the ball's course until one turns it at a crossing it would
    have rolled straight over; every turn seen throws a discus, every lost ball is
    noted, both with the span of time they happened in."""
    view = Screen(run, game, desk)
    try:
        steer_with(run, view, events)
    finally:
        view.close()


def check_sounds(desk, recorder, events, calls_path):
    """The effects against the game's own mixer calls (effects.py): the calls against the
    events seen on the screen, the monitor against the calls."""
    calls = effects.read_calls(calls_path)
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
    effects.wait_for(recorder, calls)
    if os.environ.get("QUANDRIX_DESKTOP_KEEP_SOUND"):
        signal_, zero = recorder.mono()
        np.savez(os.environ["QUANDRIX_DESKTOP_KEEP_SOUND"], signal=signal_, zero=zero,
                 clipped=recorder.clipped(),
                 arrivals=np.array(recorder.arrivals), calls=np.array(calls, dtype=object),
                 events=np.array([(str(n), s, e) for n, s, e in events], dtype=object))
    effects.check_events(events, calls, log)
    try:
        effects.check_heard(recorder, calls, data, log)
    finally:
        dry = [f"{t:.2f}" for t in desk.underflows()
               if calls and calls[0][0] <= t <= calls[-1][0] + 1]
        log("the game's stream ran dry at " + (", ".join(dry) if dry else "no time") +
            " while it played effects (the server's log)")


def check_music(recorder, source, start):
    """The title's sound against the module as another player renders it: one second
    of it anywhere in the module's first pass (one second, so that an under-run of a
    loaded machine in some other second does not hide the music)."""
    song_path = os.path.join(tempfile.mkdtemp(prefix="quandrix-song-"), "song.wav")
    subprocess.run(["xmp", "--quiet", "-f", str(session.SINK_RATE), "-o", song_path,
                    os.path.join(source, "data", "REPBEAT.IT")], check=True, timeout=120)
    song = monitor.load_wav(song_path)
    shutil.rmtree(os.path.dirname(song_path), ignore_errors=True)
    recorder.wait_until(start + 4.2)
    signal_, _ = recorder.mono()
    rate = session.SINK_RATE
    best, where, level = 0.0, 0.0, 0.0
    for second in range(4):
        first = recorder.sample_at(start) + second * rate
        clip = signal_[first:first + rate]
        if len(clip) < rate:
            continue
        scores = monitor.correlate(song, clip)
        if len(scores) and scores.max() > best:
            best, where = float(scores.max()), np.argmax(scores) / rate
        level = max(level, float(np.sqrt((clip ** 2).mean())) if len(clip) else 0.0)
    check(best >= MATCH, f"no music at the title: best correlation {best:.2f} of a second "
          f"of it with the module's own rendering (sound level {level:.0f})")
    log(f"music at the title: correlation {best:.3f} with xmp's rendering of REPBEAT.IT, "
        f"{where:.1f} s into it")


def play_out(run, game, desk, events, hold):
    """Lets the level run to its end, arrows held now and then: a lost ball or the
    countdown's end, with the ticks of its last ten seconds, are events too."""
    view = Screen(run, game, desk)
    try:
        return play_out_with(run, view, events, hold)
    finally:
        view.close()


def scenario_play(run):
    with run.desktop(pulse_debug="3") as desk:
        recorder = monitor.Recorder(desk)
        try:
            frames = frame_log.Frames(desk, run.options.preload)
            calls_path = os.path.join(desk.home, "mixer.log")
            game = run.launch_full_screen(
                desk, env=dict(frames.env(), QUANDRIX_MIXER_FILE=calls_path))
            check_environment(game)
            run.title(game)
            title_seen = time.monotonic()
            driver, stream_format = audio_driver(desk, game.pid)
            log(f"SDL audio driver: {driver} (stream {stream_format}); no SDL variable but "
                "the launcher's")
            log("raised by rtkit: " + ", ".join(raised_threads(desk, game.pid)))
            check_music(recorder, run.options.source, title_seen)

            # Held keys.
            desk.hold("Return")
            run.level(game)
            path, shot = game.screenshot(desk.hold)
            check(shot.shape == (480, 640, 3) and screen.board_up(shot, run.assets),
                  f"{path} is no 640 x 480 picture of the level")
            log(f"F2 held {session.HOLD * 1000:.0f} ms: {path}")
            check_sharp(game, desk)
            events = []
            steer(run, game, desk, events)
            message = play_out(run, game, desk, events, desk.hold)
            log(f"the level ended with {message}; events {[e[0] for e in events]}")
            check_sounds(desk, recorder, events, calls_path)

            # Quick taps (about 6 ms): they act on the key-down.
            desk.tap("Return")
            run.level(game)
            path, shot = game.screenshot(desk.tap)
            check(screen.board_up(shot, run.assets), f"{path} is no picture of the level")
            game.leave_level(desk.tap)
            log(f"tapped: Return into the level, F2 wrote {os.path.basename(path)}, "
                "Escape back to the title")
            game.finish(desk.hold)
            check(game.output() == "", f"the game wrote {game.output()!r}")
            shots = sorted(n for n in os.listdir(game.folder) if n.endswith(".bmp"))
            check(len(shots) == 2, f"{game.folder} holds the screenshots {shots}")
            log(f"Escape held on the title: status 0; {game.folder} holds {shots}")
        finally:
            recorder.close()


def scenario_scale2(run):
    """At an output scale of 2, the picture sharp; and what every platform does
    (harness/common.py), keys held."""
    with run.desktop(scale=2) as desk:
        game = run.launch_full_screen(desk)
        # The title first, as soon as it is drawn: its letters' edges show smoothing.
        game.wait_for("the title's background", lambda im: screen.is_colour(
            im, screen.BACKGROUND).mean() > 0.5 and screen.is_colour(
            im, screen.TEXT_COLOUR).any())
        time.sleep(0.5)
        check_sharp(game, desk)
        check_common_behaviour(game, lambda name, shot, since: check_sharp(game, desk))


def scenario_no_sound(run):
    with run.desktop(sound=False) as desk:
        game = run.launch(desk)
        status = game.wait_exit(timeout=60)
        lines = game.output().splitlines()
        # ALSA's library prints its own complaints before the game's line.
        own = [line for line in lines if not line.startswith("ALSA lib ")]
        check(status == 1 and len(own) == 1 and own[0].startswith("Mixer error: ")
              and lines[-1] == own[0],
              f"without a sound server or card: status {status}, output {lines}")
        log(f"no sound server, no sound card: status 1, {own[0]!r} after "
            f"{len(lines) - 1} lines of ALSA's library")
