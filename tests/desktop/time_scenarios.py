"""The desktop scenarios of time: thirty starts (starts), a minute of play (minute),
another window and the sound server gone mid-level (leave), the level hidden (hidden)."""

import json
import os
import signal
import time

import numpy as np

from drivers import installed
from harness import screen, steering
from harness.screen import check
import frame_log
from checks import log, check_sharp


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
        frames = frame_log.Frames(desk, run.options.preload)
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
            f"{frame_log.longest_spans(figures['silences'])}; load average {load_average()}")
        check(figures["longest_silence"] < SILENT_AT_MOST,
              f"the game's thread was silent {figures['longest_silence']:.3f} s in a level: "
              f"{frame_log.longest_spans(figures['silences'])}")
        game.signal(signal.SIGTERM)
        check(game.wait_exit() == 0, f"exit status {game.status} on SIGTERM")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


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
        frames = frame_log.Frames(desk, run.options.preload)
        game = run.launch_full_screen(desk, env=frames.env())
        run.title(game)
        desk.swaymsg("workspace", "2")
        desk.spawn("other", [run.options.key_probe])
        time.sleep(2)
        desk.swaymsg("workspace", "1")
        desk.hold("Return")
        run.level(game)
        reader = installed.WindowReader(desk, run.options.window_grab)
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
                at_once, _ = screen.read_countdown(installed.grab_region(desk, COUNTDOWN),
                                                   run.assets)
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
                silence = frame_log.longest_in(back["silences"], *away)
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
                    f"{frame_log.longest_spans(frame_log.spans_in(back['silences'], *away))}, "
                    "presents "
                    f"{frame_log.longest_spans(frame_log.spans_in(back['presents'], *away))}; "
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
