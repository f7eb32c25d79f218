#!/usr/bin/python3
"""The installed game on a desktop: sway with XWayland and PipeWire (session.py), the
game started from its desktop entry with `gio launch` and no SDL variable set, played
with keys held as a person holds them (session.HOLD) and with xdotool's quick taps.

Scenarios (one CTest each, label "desktop"):
  play      title, Return, arrows steer, F2 into ~/.local/share/quandrix, Escape twice;
            the picture sharp at 4:3 on a 1920 x 1080 output; the music in the sink's
            monitor; the game's mixer calls (mixer_log.cpp) one per event seen, each
            heard once by its own effect within the latency bound (effects.py); the SDL
            audio driver recorded; the same keys as quick taps
  scale2    the picture at an output scale of 2
  leave     another window on another workspace mid-level, the sound server killed and
            started again mid-level: the game keeps time, answers keys, ends with 0
  no_sound  no sound server and no sound card: the mixer's one line and status 1
  wayland   SDL's native Wayland driver: a plain SDL2 program gets the keys; the game
            takes its keys and ends on SIGTERM and when the compositor goes
  mutter    GNOME's compositor, headless, in sway's place: keys held and tapped
  starts    30 starts in a row, each one's title full screen at 4:3 and sharp
  minute    a minute of level play: the game's thread never silent for a second
            (frame_count.so tells level frames from message screens)
  hidden    another workspace shown for 5 s mid-level, five times: the countdown moves
            on by the time away, within 0.1 s; the thread is never silent for a second

usage: desktop.py (--deb DEB | --unpacked DEB) --source DIR --artifacts DIR
                  [--key-probe BIN] [--window-grab BIN] [--preload frame_count.so] SCENARIO
--deb installs the package with apt-get (as packaging/check does) and purges it after;
--unpacked unpacks it into a scratch folder instead (for trying changed packages, and
beside other checks that want the system's package to themselves). Needs root; without
it, or with a quandrix package already installed, it says why and exits 77 (skipped).
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

import effects
import monitor
import play
import session
from harness import runner, steering
from harness.common import check_common_behaviour
from harness.driver import Driver
from play import Failure, check, screen

# Correlation of a second of the title's sound with the module's own rendering: 0.99 and
# more where the music plays (0.997 and 0.998 in two runs).
MATCH = 0.45
SMALL_FOR = 5  # s a first picture may stay small before the full-screen size reaches it
STARTS = 30
# The game's thread in a level is never silent this long (the compositor's fallback for a
# window it does not show is one frame a second), loaded machine or not.
SILENT_AT_MOST = 1.0
HIDES = 5
HIDE_FOR = 5.0  # s on another workspace
PHASE_WITHIN = 0.1  # s the countdown may gain or lose over a hide
READ_FOR = 2.5  # s of read-outs before and after a hide: two changes or three
# Hides made again at most: a level played without keys often loses its ball within the
# 10 s a hide needs (11 of 16 hides in one run), which measures nothing.
VOID_AT_MOST = 5 * HIDES
COUNTDOWN = (screen.RIGHT_COLUMN_X, screen.HUD_Y, screen.SCREEN_W, screen.LIVES_Y)


def log(message):
    print(f"[desktop {time.strftime('%H:%M:%S')}] {message}", flush=True)


class Run:
    def __init__(self, options, root):
        self.options, self.root = options, root
        self.assets = screen.Assets(os.path.join(options.source, "data"), options.source)
        self.artifacts = options.artifacts

    def desktop(self, **kwargs):
        return session.Desktop(log, keep=os.path.join(self.artifacts, "logs"), **kwargs)

    def launch(self, desk, env=None):
        play.use_root(desk, self.root)
        return play.Game(desk, self.root, log, env=env, artifacts=self.artifacts,
                         assets=self.assets)

    def launch_full_screen(self, desk, env=None):
        """The game, its picture filling the output at 4:3, full height and centred.

        Under XWayland the compositor's full-screen size can reach the game after its first
        pictures (the window is mapped, hidden and mapped again at start-up); the game then
        shows its screen again when the display asks, so a first picture in a corner may
        last a moment, never more than SMALL_FOR."""
        game = self.launch(desk, env)
        height, width = desk.height, desk.width
        shown = height * 4 // 3
        full = ((width - shown) // 2, 0, (width + shown) // 2 - 1, height - 1)
        deadline = time.monotonic() + 60
        text_since = None
        while True:
            image = desk.grab()
            lit = np.argwhere(screen.is_colour(image, screen.BACKGROUND))
            box = None
            if len(lit):
                (y0, x0), (y1, x1) = lit.min(axis=0), lit.max(axis=0)
                box = (int(x0), int(y0), int(x1), int(y1))
            if box == full:
                game.small_for = time.monotonic() - text_since if text_since else 0.0
                return game
            if box is not None and screen.is_colour(image, screen.TEXT_COLOUR).any():
                text_since = text_since or time.monotonic()
                if time.monotonic() - text_since > SMALL_FOR:
                    game.keep("not-full-screen", image)
                    raise Failure(f"the title stayed at {box} of the output for {SMALL_FOR} s, "
                                  f"not at {full}")
            check(game.alive(), f"the game ended before its picture showed: {game.output()!r}")
            check(time.monotonic() < deadline, "no picture of the game within 60 s")
            time.sleep(0.1)

    def title(self, game, timeout=60):
        return game.wait_message("QUANDRIX", timeout)

    def level(self, game, timeout=30):
        return game.wait_board(timeout)


# ---------------------------------------------------------------------------------
# What the checks share


def check_environment(game):
    """No SDL variable but the one the launcher sets for sharp scaling."""
    sdl = {k: v for k, v in game.environment().items() if k.startswith("SDL")}
    check(sdl == {"SDL12COMPAT_SCALE_METHOD": "nearest"},
          f"the game's SDL variables are {sdl}, expected only the launcher's "
          "SDL12COMPAT_SCALE_METHOD=nearest")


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


def check_sharp(game, desk):
    """The output shows the game's picture at 4:3, full height, centred, and sharp: each
    output pixel has the colour of a game pixel at or next to where it maps (read from
    the same grab), which smoothing breaks at every edge."""
    height, width = desk.height, desk.width
    shown = height * 4 // 3
    left = (width - shown) // 2
    image = desk.grab()
    lit = np.argwhere(image.any(axis=2))
    (y0, x0), (y1, x1) = lit.min(axis=0), lit.max(axis=0)
    box = (int(x0), int(y0), int(x1), int(y1))
    check(box == (left, 0, left + shown - 1, height - 1),
          f"the picture covers {box} of the {width} x {height} output (scale {desk.scale}), "
          f"expected {(left, 0, left + shown - 1, height - 1)}")
    packed = screen.packed(play.game_picture(image))
    out = screen.packed(image[:, left:left + shown])
    sy = ((np.arange(height) * 2 + 1) * screen.SCREEN_H) // (2 * height)
    sx = ((np.arange(shown) * 2 + 1) * screen.SCREEN_W) // (2 * shown)
    matched = np.zeros(out.shape, bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            ys = np.clip(sy + dy, 0, screen.SCREEN_H - 1)
            xs = np.clip(sx + dx, 0, screen.SCREEN_W - 1)
            matched |= out == packed[ys][:, xs]
    stray = int((~matched).sum())
    log(f"output {width}x{height} at scale {desk.scale}: picture {box}, {stray} pixels "
        "unlike every game pixel next to where they map")
    if stray:
        game.keep(f"not-sharp-scale{desk.scale}", image)
    check(stray == 0, f"{stray} output pixels have a colour no nearby game pixel has: the "
          "picture is smoothed")


class Screen(Driver):
    """The game as the steering drives it (harness/driver.py), its grabs off the window
    timed and their discuses counted."""

    def __init__(self, run, game, desk):
        self.game, self.desk = game, desk
        self.reader = play.WindowReader(desk, run.options.window_grab)
        self.assets = run.assets
        self.shot_folder = game.folder
        self.grabs = []  # (start, end) of each grab
        self.discuses = []  # discuses in flight in each grab
        self.keydown, self.keyup, self.tap = game.keydown, game.keyup, game.tap
        self.alive, self.wait_exit, self.ended = game.alive, game.wait_exit, game.ended

    def log(self, message):
        log(message)

    def grab(self):
        start = time.monotonic()
        image = self.reader.grab()
        self.grabs.append((start, time.monotonic()))
        pieces = screen.find_pieces(image, self.assets)
        self.discuses.append(len(pieces["discus-h.png"]) + len(pieces["discus-v.png"]))
        return image

    def close(self):
        self.reader.close()

    def window(self):
        """The span in which what changed between the last two grabs happened."""
        return self.grabs[-2][0], self.grabs[-1][1]


def steer(run, game, desk, events):
    """Arrows held across the ball's course until one turns it at a crossing it would
    have rolled straight over; every turn seen throws a discus, every lost ball is
    noted, both with the span of time they happened in."""
    view = Screen(run, game, desk)
    try:
        steer_with(run, view, events)
    finally:
        view.close()


def steer_with(run, view, events):
    def turned(cell, new):
        # A turn throws a discus where the maze leaves room for one: only a discus seen
        # to appear with the turn is an event (one hitting a robot at once plays robot.wav).
        if view.discuses[-1] > view.discuses[-2]:
            events.append(("discus.wav", *view.window()))

    # Held until the turn is seen: at least several frames, as a person holds it.
    notes, _ = steering.turn_at_crossing(
        view, run.assets.maps()[0], 90, lambda a: view.keydown(screen.ARROW_KEYS[a]),
        lambda a: view.keyup(screen.ARROW_KEYS[a]), on_turn=turned,
        on_lost=lambda: events.append(("ball.wav", *view.window())))
    log("; ".join(notes))


def check_sounds(desk, recorder, events, calls_path):
    """The effects against the game's own mixer calls (effects.py): the calls against the
    events seen on the screen, the monitor against the calls."""
    calls = effects.read_calls(calls_path)
    data = os.path.join(play.HERE, "..", "..", "data")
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


def play_out_with(run, view, events, hold):
    rng = np.random.default_rng(7)
    last = None
    robots = []  # (grab index, robots seen)
    deadline = time.monotonic() + 75
    while time.monotonic() < deadline:
        image = view.grab()
        message = screen.big_message(image, run.assets)
        if message is not None:
            window = view.window()
            if message == "KICKTUSH!":
                events.append(("robot.wav", *window))  # the last robot
            elif last is not None and last <= 1:
                # Out of time, or the ball lost in the last second.
                events.append((("timeup.wav", "ball.wav"), *window))
            elif last is not None:
                events.append(("ball.wav", *window))
            return message
        seconds, _ = screen.read_countdown(image, run.assets)
        if seconds is not None and last is not None and 1 <= seconds < last <= 10:
            events.append(("tick.wav", *view.window()))
        if seconds is not None:
            last = seconds
        # A robot destroyed: one robot and one discus fewer in the same grab, and the
        # robot gone for good (half a second of grabs), not hidden for a moment.
        seen = screen.find_pieces(image, run.assets)["robot.png"]
        robots.append((len(view.grabs) - 1, len(seen)))
        if len(robots) > 25 and robots[-26][1] > max(count for _, count in robots[-25:]):
            index = robots[-25][0]
            if view.discuses[index] < view.discuses[index - 1]:
                events.append(("robot.wav", view.grabs[index - 1][0], view.grabs[index][1]))
            robots = robots[-25:]
        # No arrows in the last seconds: a discus thrown then would sound over the
        # ticks, which are short and quiet enough for that to hide them.
        if rng.random() < 0.02 and (last is None or last > 12):
            hold(str(rng.choice(["Left", "Right", "Up", "Down"])))
    raise Failure("the level neither ended nor timed out within 75 s")


# ---------------------------------------------------------------------------------
# Scenarios


def scenario_play(run):
    with run.desktop(pulse_debug="3") as desk:
        recorder = monitor.Recorder(desk)
        try:
            frames = play.Frames(desk, run.options.preload)
            calls_path = os.path.join(desk.home, "mixer.log")
            game = run.launch_full_screen(
                desk, env=dict(frames.env(), QUANDRIX_MIXER_FILE=calls_path))
            check_environment(game)
            run.title(game)
            title_seen = time.monotonic()
            driver, stream_format = audio_driver(desk, game.pid)
            log(f"SDL audio driver: {driver} (stream {stream_format}); no SDL variable but "
                "SDL12COMPAT_SCALE_METHOD=nearest from the launcher")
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


def scenario_starts(run):
    """STARTS starts in a row from the desktop entry: each one's title full screen at 4:3
    and sharp, then SIGTERM."""
    with run.desktop() as desk:
        small = []
        for start in range(1, STARTS + 1):
            game = run.launch_full_screen(desk)
            run.title(game)
            check_sharp(game, desk)
            if game.small_for:
                small.append(f"start {start}: {game.small_for:.1f} s")
            game.signal(signal.SIGTERM)
            check(game.wait_exit() == 0, f"start {start}: exit status {game.status} on SIGTERM")
        log(f"{STARTS} starts, each full screen at 4:3 and sharp; a first title in the corner "
            f"until the full-screen size came (longest seen): {small or 'none'}")


def level_silences(figures):
    return (f"{figures['frames']} frames drawn, {figures['skipped']} skipped, "
            f"{figures['messages']} message screens, {figures['level_us']:.1f} s in levels, "
            f"longest silence {figures['longest_silence'] * 1000:.0f} ms, longest present "
            f"{figures['longest_present'] * 1000:.0f} ms, longest first picture of a level "
            f"{figures['longest_start'] * 1000:.0f} ms")


def scenario_minute(run):
    """A minute of level play and at least one message screen, arrows held now and then and
    Return every 2 s: the game's thread is never silent for SILENT_AT_MOST in a level."""
    with run.desktop() as desk:
        frames = play.Frames(desk, run.options.preload)
        game = run.launch_full_screen(desk, env=frames.env())
        run.title(game)
        desk.hold("Return")
        run.level(game)
        rng = np.random.default_rng(24)
        deadline = time.monotonic() + 240
        next_return = time.monotonic() + 2
        while True:
            figures = frames.read()
            if figures["level_us"] >= 60 and figures["messages"] >= 2:  # the title, then one
                break
            check(game.alive(), f"the game ended: {game.output()!r}")
            check(time.monotonic() < deadline, f"no minute of levels within 240 s: "
                  f"{level_silences(figures)}")
            if time.monotonic() >= next_return:
                desk.hold("Return")  # goes on from a message screen, nothing in a level
                next_return = time.monotonic() + 2
            else:
                desk.hold(str(rng.choice(["Left", "Right", "Up", "Down"])),
                          rng.uniform(0.1, 0.25))
            time.sleep(rng.uniform(0.2, 0.6))
        log(f"a minute of levels: {level_silences(figures)}; longest silences "
            f"{play.longest_spans(figures['silences'])}; load average {load_average()}")
        check(figures["longest_silence"] < SILENT_AT_MOST,
              f"the game's thread was silent {figures['longest_silence']:.3f} s in a level: "
              f"{play.longest_spans(figures['silences'])}")
        game.signal(signal.SIGTERM)
        check(game.wait_exit() == 0, f"exit status {game.status} on SIGTERM")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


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


def countdown_rate(run, game, desk, seconds):
    """How far the countdown read-out falls in `seconds` of the clock while a level runs:
    (fall, seconds, stretches). A lost ball ends a stretch; Return starts the next."""
    fall, span, stretches = 0, 0.0, 0
    first = last = None
    deadline = time.monotonic() + 4 * seconds + 30
    while span + (last[0] - first[0] if first else 0) < seconds:
        check(time.monotonic() < deadline, f"no {seconds} s of a running level in time")
        image = game.grab()
        value, _ = screen.read_countdown(image, run.assets)
        if screen.big_message(image, run.assets) is not None or value is None:
            if first is not None:
                fall, span, stretches = fall + first[1] - last[1], span + last[0] - first[0], \
                    stretches + 1
            first = last = None
            steering.recover_level(game)
            continue
        now = time.monotonic()
        if first is None:
            first = (now, value)
        last = (now, value)
    if first is not None:
        fall, span, stretches = fall + first[1] - last[1], span + last[0] - first[0], \
            stretches + 1
    return fall, span, stretches


def keeps_time(fall, span, stretches):
    # Each stretch is read to a whole second at either end.
    return abs(fall - span) <= 1 + stretches


def scenario_leave(run):
    with run.desktop() as desk:
        game = run.launch_full_screen(desk)
        run.title(game)
        desk.hold("Return")
        run.level(game)
        before = screen.read_countdown(game.grab(), run.assets)[0]
        # Another window on another workspace; keys go to it meanwhile.
        desk.swaymsg("workspace", "2")
        probe = desk.spawn("probe", [run.options.key_probe])
        time.sleep(3)
        check(probe.poll() is None, f"the other window ended: {desk.log_text('probe')!r}")
        desk.hold("F2")
        time.sleep(2)
        desk.swaymsg("workspace", "1")
        image = game.grab()
        message = screen.big_message(image, run.assets)
        after = screen.read_countdown(image, run.assets)[0]
        check(not [n for n in os.listdir(game.folder) if n.endswith(".bmp")],
              "F2 pressed in the other window reached the game")
        check("keydown F2" in desk.log_text("probe"), "F2 did not reach the other window")
        # How the level fares while hidden is measured by scenario_hidden.
        if message is None:
            check(screen.board_up(image, run.assets) and after is not None,
                  "neither the level nor a message on coming back")
        log(f"away on workspace 2 with another window for about 5 s (countdown {before} -> "
            f"{after if message is None else message}); F2 went to the other window")
        fall, span, stretches = countdown_rate(run, game, desk, 3)
        check(keeps_time(fall, span, stretches), f"back on workspace 1 the countdown fell "
              f"{fall} in {span:.1f} s ({stretches} stretches)")
        desk.stop("probe")
        steering.recover_level(game)
        path, _ = game.screenshot(desk.hold)
        log(f"back on workspace 1: the game has the keys again, F2 wrote "
            f"{os.path.basename(path)}")

        # The sound server hangs mid-level (stopped), then goes on.
        for name in ("pipewire-pulse", "pipewire"):
            desk.procs[name].send_signal(signal.SIGSTOP)
        try:
            fall, span, stretches = countdown_rate(run, game, desk, 5)
        finally:
            for name in ("pipewire-pulse", "pipewire"):
                desk.procs[name].send_signal(signal.SIGCONT)
        check(keeps_time(fall, span, stretches), f"with the sound server hung the countdown "
              f"fell {fall} in {span:.1f} s ({stretches} stretches): the game waited for it")
        log(f"sound server hung (SIGSTOP) for 5 s: the countdown fell {fall} in {span:.1f} s")

        # The sound server goes away mid-level, then comes back.
        desk.sound_stop(signum=signal.SIGKILL)
        killed = time.monotonic()
        fall, span, stretches = countdown_rate(run, game, desk, 6)
        check(game.alive(), f"the game ended when the sound server went: {game.output()!r}")
        check(keeps_time(fall, span, stretches), f"with the sound server gone the countdown "
              f"fell {fall} in {span:.1f} s ({stretches} stretches)")
        steering.recover_level(game)
        path, _ = game.screenshot(desk.hold)
        log(f"sound server killed: the game runs on, countdown fell {fall} in {span:.1f} s "
            f"of the clock, F2 wrote {os.path.basename(path)}")
        desk.sound_start()
        time.sleep(2)
        streams = json.loads(desk.run(["pactl", "--format=json", "list", "sink-inputs"])
                             .stdout or b"[]")
        again = any(s.get("properties", {}).get("application.process.id") == str(game.pid)
                    for s in streams)
        fall, span, stretches = countdown_rate(run, game, desk, 4)
        log(f"sound server started again {time.monotonic() - killed:.0f} s after it went: the "
            f"game {'plays into it again' if again else 'stays silent (it opens no new stream)'}"
            f", countdown fell {fall} in {span:.1f} s")
        check(keeps_time(fall, span, stretches), f"after the restart the countdown fell "
              f"{fall} in {span:.1f} s ({stretches} stretches)")
        game.finish()


def countdown_changes(run, reader, seconds):
    """(after, before, value) for every change of the countdown read-out seen in `seconds`
    of fast grabs of the game's window: the change to value came after the grab at `after`
    and before the one at `before` (each grab's moment halfway through it). A grab without
    a readable countdown (a message screen, a picture caught mid-present) is passed over,
    and a change by more than one is no change of one level's countdown: whether the level
    ended is the caller's to tell."""
    changes = []
    last = None  # (moment of the grab, value)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        start = time.monotonic()
        image = reader.grab()
        moment = (start + time.monotonic()) / 2
        value, _ = screen.read_countdown(image, run.assets)
        if value is None:
            continue
        if last is not None and value == last[1] - 1:
            changes.append((last[0], moment, value))
        last = (moment, value)
    return changes


def countdown_start(changes):
    """When the countdown would have shown 60 had it kept this pace (its phase), and how
    far either side of that it may lie.

    A change shows in the first frame drawn after its second began, and a late frame shows
    it later still, never earlier: so the phase is at most each change's `before` less its
    seconds, and the least of those is the firm bound. Each `after` bounds it from below
    unless that change was shown late (it then lies above the firm bound and is left out)."""
    high = min(before - (60 - value) for _, before, value in changes)
    lows = [after - (60 - value) for after, _, value in changes if after - (60 - value) <= high]
    low = max(lows) if lows else high - min(before - after for after, before, _ in changes)
    return (low + high) / 2, (high - low) / 2


def poll_split(first, last):
    """The keyboard polls between two readings of frame_count.so: their time per second of
    level, the part the game's thread ran, and the blocks in them with the polls' time."""
    span = last["now"] - first["now"]
    polled, ran, blocked = (last[key] - first[key]
                            for key in ("poll_us", "poll_ran_us", "poll_blocked_us"))
    blocks = last["poll_blocks"] - first["poll_blocks"]
    return blocks, (f"{polled / span * 1000:.1f} ms a second, {ran / span * 1000:.1f} of it "
                    f"running; {blocks} blocks in {blocked * 1000:.1f} ms of polls")


def scenario_hidden(run):
    """Another workspace with another window shown for HIDE_FOR s mid-level, HIDES times:
    the countdown, fitted from the read-out's changes before the hide and after the first
    frame drawn after it, moves on by the hide's length within PHASE_WITHIN; the game's
    thread, timed by frame_count.so, is never silent for SILENT_AT_MOST meanwhile. A hide
    in which the level ended measures nothing and is made again."""
    with run.desktop() as desk:
        frames = play.Frames(desk, run.options.preload)
        game = run.launch_full_screen(desk, env=frames.env())
        run.title(game)
        desk.swaymsg("workspace", "2")
        desk.spawn("other", [run.options.key_probe])
        time.sleep(2)
        desk.swaymsg("workspace", "1")
        desk.hold("Return")
        run.level(game)
        reader = play.WindowReader(desk, run.options.window_grab)
        measured, void = [], 0
        try:
            while len(measured) < HIDES:
                check(void < VOID_AT_MOST, f"{void} hides in which the level ended, "
                      f"{len(measured)} measured")
                if screen.big_message(reader.grab(), run.assets) is not None:
                    desk.hold("Return")
                    time.sleep(0.5)
                    continue
                messages = frames.read()["messages"]
                showing = frames.read()
                before = countdown_changes(run, reader, READ_FOR)
                drawn = frames.read()
                hidden = time.monotonic()
                desk.swaymsg("workspace", "2")
                time.sleep(HIDE_FOR)
                desk.swaymsg("workspace", "1")
                shown = time.monotonic()
                # What the output shows at once: the picture of when the hide began, until
                # the compositor takes the game's next frame. Logged, not measured by.
                at_once, _ = screen.read_countdown(play.grab_region(desk, COUNTDOWN), run.assets)
                back = frames.frame_after(shown, messages)
                after = countdown_changes(run, reader, READ_FOR) if back else None
                if back is None or frames.read()["messages"] != messages:
                    void += 1
                    log("a hide in which the level ended: not counted, made again")
                    continue
                check(before and after, f"the countdown stood still for {READ_FOR} s "
                      f"{'before' if not before else 'after'} a hide")
                (phase_after, within_after), (phase_before, within_before) = (
                    countdown_start(after), countdown_start(before))
                drift = phase_after - phase_before
                away = (hidden, shown)
                silence = play.longest_in(back["silences"], *away)
                rate = (back["frames"] - drawn["frames"]) / (back["now"] - drawn["now"])
                polled = back["poll_us"] - drawn["poll_us"]
                blocks, hidden_polls = poll_split(drawn, back)
                measured.append((drift, silence, polled, blocks))
                log(f"hide {len(measured)}: {shown - hidden:.2f} s away; the output showed "
                    f"{at_once} at once after it, {after[0][2] + 1} before the first change read "
                    f"after the next frame; the countdown moved on "
                    f"{shown - hidden - drift:.3f} s ({len(before)} + {len(after)} read-out "
                    f"changes, phases known within {within_before * 1000:.0f} and "
                    f"{within_after * 1000:.0f} ms); meanwhile {rate:.1f} frames drawn a "
                    f"second; silences over 50 ms (none shorter is logged) "
                    f"{play.longest_spans(play.spans_in(back['silences'], *away))}, "
                    f"presents {play.longest_spans(play.spans_in(back['presents'], *away))}; "
                    f"the keyboard polls: shown {poll_split(showing, drawn)[1]}, hidden "
                    f"{hidden_polls}")
        finally:
            reader.close()
        log(f"{HIDES} hides measured, {void} made again; load average {load_average()}")
        for number, (drift, silence, polled, blocks) in enumerate(measured, 1):
            check(blocks == 0, f"hide {number}: the keyboard poll blocked {blocks} times "
                  "while hidden")
            check(abs(drift) <= PHASE_WITHIN, f"hide {number}: the countdown moved on "
                  f"{-drift:+.3f} s more than the clock while hidden ({polled * 1000:.1f} ms "
                  "in the keyboard polls, which it leaves out)")
            check(silence < SILENT_AT_MOST, f"hide {number}: the game's thread was silent "
                  f"{silence:.3f} s while hidden")
        game.signal(signal.SIGTERM)
        check(game.wait_exit() == 0, f"exit status {game.status} on SIGTERM")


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


def scenario_wayland(run):
    wayland = {"SDL_VIDEODRIVER": "wayland"}
    with run.desktop() as desk:
        probe = desk.spawn("probe", [run.options.key_probe], env=wayland)
        deadline = time.monotonic() + 30
        # The seat has no keyboard until wtype makes one: focus comes with the keys.
        while "video driver" not in desk.log_text("probe"):
            check(probe.poll() is None and time.monotonic() < deadline,
                  f"the SDL2 probe did not start: {desk.log_text('probe')!r}")
            time.sleep(0.1)
        time.sleep(1)
        # One wtype for all: each wtype is a new virtual keyboard, which sway focuses
        # anew, and a key sent right after that can go missing (seen with F2 and Left).
        hold = str(int(session.HOLD * 1000))
        sequence = ["-s", "500"]
        for key in ("Return", "F2", "Escape", "Left"):
            sequence += ["-P", key, "-s", hold, "-p", key, "-s", "300"]
        desk.run(["wtype", *sequence])
        time.sleep(1)
        lines = desk.log_text("probe").splitlines()
        keys = [" ".join(line.split()[1:3]) for line in lines if "key" in line]
        expected = [f"{kind} {key}" for key in ("Return", "F2", "Escape", "Left")
                    for kind in ("keydown", "keyup")]
        check(keys == expected, f"the SDL2 probe on Wayland got {keys}, expected {expected}")
        check(lines[0] == "video driver wayland", f"the probe says {lines[0]!r}")
        desk.stop("probe")
        log("SDL2 on Wayland: wtype's keys, held, each arrive once down and once up")

        # The game itself: its keys, SIGTERM, and the compositor going away.
        game = run.launch(desk, env=wayland)
        where = wayland_wait(run, game, desk, "title")
        log(f"the game on Wayland: title shown {where}")
        # Its picture where it shows, each key from one wtype.
        if where.startswith("full"):
            game.grab = lambda: play.game_picture(desk.grab())
        else:
            game.grab = lambda: desk.grab()[:screen.SCREEN_H, :screen.SCREEN_W].copy()
        game.press = game.tap = lambda key: wtype_key(desk, key)
        game.press("Return")
        game.wait_board(60)
        game.screenshot()
        game.finish()
        log("the game on Wayland: Return, F2, Escape twice (each from one wtype, held "
            f"{session.HOLD * 1000:.0f} ms): level, screenshot, title, status 0")
        game = run.launch(desk, env=wayland)
        wayland_wait(run, game, desk, "title")
        game.signal(signal.SIGTERM)
        status = game.wait_exit()
        check(status == 0, f"SIGTERM on Wayland: status {status}")
        log("the game on Wayland: SIGTERM ends it with status 0")
        game = run.launch(desk, env=wayland)
        wayland_wait(run, game, desk, "title")
        desk.stop("sway")
        status = game.wait_exit()
        check(status in (0, 1), f"the compositor gone: status {status}")
        log(f"the game on Wayland: with the compositor gone it ends, status {status}")


def wtype_key(desk, key):
    """One key from one wtype: a new virtual keyboard each time, so a moment first for
    the compositor to give it the focus."""
    desk.run(["wtype", "-s", "500", "-P", key, "-s", str(int(session.HOLD * 1000)), "-p", key])


def wayland_wait(run, game, desk, what="title"):
    """The title on Wayland, where the game gets the whole output at 4:3 in
    some starts and a 640 x 480 window in its corner in others; says which. That is as far
    as SDL 2.26 goes on sway's own Wayland: its window comes up windowed in some starts
    whatever the game asks (the man page says so). The game as players start it runs
    through XWayland, where desktop.starts wants every start full screen."""
    def shows(picture):
        return screen.big_message(picture, run.assets) == "QUANDRIX"

    deadline = time.monotonic() + 60
    while True:
        image = desk.grab()
        if shows(play.game_picture(image)):
            return "full screen at 4:3"
        if shows(image[:screen.SCREEN_H, :screen.SCREEN_W].copy()):
            return "in a 640 x 480 window in the corner, not full screen"
        if not game.alive() or time.monotonic() > deadline:
            game.keep(f"wayland-{what}", image)
        check(game.alive(), f"the game ended on Wayland: status {game.status}")
        check(time.monotonic() < deadline, f"no {what} on Wayland within 60 s")
        time.sleep(0.2)


def scenario_mutter(run):
    """GNOME's compositor instead of sway: the game's window read through XWayland (mutter
    has no output grab for a headless test), keys held and tapped."""
    with run.desktop(compositor="mutter") as desk:
        game = run.launch(desk)
        check_environment(game)
        deadline = time.monotonic() + 60
        try:
            while True:
                try:
                    game.reader = game.reader or play.WindowReader(desk, run.options.window_grab)
                    if screen.big_message(game.reader.grab(), run.assets) == "QUANDRIX":
                        break
                except Failure:
                    game.reader = None  # no window yet
                check(game.alive() and time.monotonic() < deadline,
                      f"no title under mutter within 60 s: {game.output()!r}")
                time.sleep(0.3)
            game.hold("Return")
            game.wait_board(30)
            path, _ = game.screenshot(game.hold)
            game.leave_level(game.tap)
            game.tap("Return")
            game.wait_board(30)
            second, _ = game.screenshot(game.tap)
            game.finish(game.hold)
        finally:
            if game.reader:
                game.reader.close()
        log(f"mutter: title, Return, F2 ({os.path.basename(path)}, held; "
            f"{os.path.basename(second)}, tapped), Escape twice: status 0")


SCENARIOS = {"play": scenario_play, "scale2": scenario_scale2, "leave": scenario_leave,
             "starts": scenario_starts, "minute": scenario_minute, "hidden": scenario_hidden,
             "no_sound": scenario_no_sound, "wayland": scenario_wayland,
             "mutter": scenario_mutter}


# ---------------------------------------------------------------------------------


def package_status():
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "quandrix"],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def arguments(parser):
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--deb")
    where.add_argument("--unpacked")
    parser.add_argument("--source", required=True)
    parser.add_argument("--key-probe")
    parser.add_argument("--window-grab")
    parser.add_argument("--preload", help="frame_count.so")


def with_package(scenario):
    """The scenario on the package installed (--deb, purged after) or unpacked."""
    def run(options):
        reason = session.usable()
        deb = options.deb or options.unpacked
        if reason is None and not os.path.exists(deb):
            reason = f"no package at {deb} (packaging/check --keep-deb makes it)"
        if reason is None and options.deb and package_status() != "not-installed":
            reason = "a quandrix package is already installed, and this test does not touch it"
        if reason:
            raise runner.Skip(reason)
        options.source = os.path.abspath(options.source)
        scratch = tempfile.mkdtemp(prefix="quandrix-desktop-pkg-")
        os.chmod(scratch, 0o755)
        try:
            root = install(options, scratch)
            scenario(Run(options, root))
        except (session.SessionError, subprocess.SubprocessError) as error:
            raise Failure(f"{error} (the session's logs are in {options.artifacts})")
        finally:
            if options.deb and package_status() != "not-installed":
                subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=120", "purge", "-y", "-q",
                                "quandrix"],
                               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                               stdout=subprocess.DEVNULL)
            shutil.rmtree(scratch, ignore_errors=True)
    return run


def install(options, scratch):
    """The package's root: / once installed, or the folder it was unpacked in; the helper
    programs copied where the session's user can reach them."""
    if options.deb:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        # On a shared machine another apt-get may hold the lock for a while.
        subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=120", "install", "-y", "-q",
                        "--no-install-recommends", os.path.abspath(options.deb)],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        root = "/"
    else:
        root = play.unpack(os.path.abspath(options.unpacked), os.path.join(scratch, "root"))
    for name in ("key_probe", "window_grab", "preload"):
        if getattr(options, name):
            copy = os.path.join(scratch, name)
            shutil.copy(getattr(options, name), copy)
            os.chmod(copy, 0o755)
            setattr(options, name, copy)
    return root


def main():
    # CMake gives each a bound a little under CTest's timeout (--time-bound), so that the
    # package is purged before CTest would kill the test; this one is for runs by hand.
    return runner.main(__doc__.split("\n\n")[0],
                       {name: (with_package(scenario), 3600)
                        for name, scenario in SCENARIOS.items()}, arguments)


if __name__ == "__main__":
    sys.exit(main())
