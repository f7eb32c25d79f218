"""The game's effects checked against its own mixer calls (mixer_log.cpp, preloaded).

The log says which effect the game asked for and when; the sink's monitor says what was
heard. Three questions, answered apart:
  - do the calls fit what the screen showed: each event seen on the screen has exactly one
    call of its effect near it (a swapped sound table, a doubled play);
  - the latency, call to monitor: one span of a mixer buffer's width, fitted over all the
    calls (each call's effect, from the game's data files, looked for after its call
    time), bounded by what the buffers allow; then each call placed near that span;
  - what was heard: each call's own waveform where it plays scores clearly above every
    other effect, and what is left after taking the model out holds no effect (a sound
    played twice, or played with no call).
"""

import os

import numpy as np

from drivers.session import SINK_RATE
from harness.screen import check
import monitor

# The mixer fills SDL's buffer of 4096 frames at 44.1 kHz (93 ms; the game's
# Mix_OpenAudio) and the stream to the server holds one such buffer (SDL's PulseAudio
# target length): a call waits at most two buffers before its sound reaches the sink,
# 186 ms, plus the sink's own period and the recording's tie to the clock (tens of ms).
LATENCY_BOUND = 0.3  # s
# A call's sound starts with the next buffer the mixer fills: the calls' latencies spread
# over one buffer. Each is looked for wider than that, as the recording's tie to the clock
# drifts on a loaded machine (the null sink's timer falls behind): by 140 ms either side
# of the fitted span within a few seconds at a load average of 5, so a single call's
# latency is no figure to bound, only the fitted one.
BUFFER = 4096 / 44100  # s
SPREAD = 0.2  # s either side of the fitted span
NEAR = 0.005  # s: "the same place", for the other effects' scores against a call's own
FIT_FROM, FIT_TO = -0.2, 1.5  # s of latencies the fit looks through: past the bound, so
# that a lag beyond it is measured and named, not missed
# Where two grabs saw an event: its call comes before the later grab ends, and at most this
# long before the earlier grab started (the picture's own way to the grab).
CALL_BEFORE = 0.1  # s
# The mixer plays an effect's mono file at full volume on both channels of a sink at full
# volume, and the recording sums left and right: each effect sounds at twice its file.
GAIN = 2.0
GAIN_WITHIN = 0.5  # a call at 1.5 to 2.5: never one heard twice (4) or not at all (0)
# Measured on three runs of the play scenario at load averages of 2 to 12: the own effect
# at its call scores 0.74 and more, 0.65 and more above every other effect at that place,
# at a gain of 1.54 to 2.03; what is left after taking the calls' effects out holds no
# effect above a gain of 0.36, while a sound played twice leaves one at GAIN where the
# mixer did not clip it.
OWN_AT_LEAST = 0.6
MARGIN = 0.2
LEFT_BELOW = GAIN / 4


def read_calls(path):
    """The mixer log: (clock time, effect file, channel given or -1) per call."""
    calls = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                micros, name, _, given = line.split()
                calls.append((int(micros) / 1e6, name, int(given)))
    return calls


def wait_for(recorder, calls):
    """Until the recording holds every call's effect at every latency the fit looks at."""
    if calls:
        recorder.wait_until(calls[-1][0] + FIT_TO + 1.5)  # timeup.wav, the longest, is 1.15 s


def check_events(events, calls, log):
    """Each event seen on the screen has exactly one call of its effect near it."""
    lines = []
    for names, start, end in events:
        names = names if isinstance(names, tuple) else (names,)
        near = [(when, name) for when, name, _ in calls
                if start - CALL_BEFORE <= when <= end]
        own = [when for when, name in near if name in names]
        lines.append(f"{'/'.join(names)} {start:.2f}-{end:.2f}: "
                     + (", ".join(f"{name} {when:.3f}" for when, name in near) or "no call"))
        check(len(own) == 1,
              f"{' or '.join(names)} seen on the screen between {start:.2f} and {end:.2f}: "
              f"{len(own)} calls of it, the calls there "
              f"{[(name, round(when, 3)) for when, name in near]}")
    log("events and the calls near them: " + "; ".join(lines))


class Track:
    """The recording and the calls' effects placed on it (samples of the recording)."""

    def __init__(self, recorder, calls, data):
        self.signal, _ = recorder.mono()
        # Where the mixer clipped, the recording is no sum of its parts: left out of the
        # gains and of what is left over.
        self.kept = ~recorder.clipped()[:len(self.signal)]
        self.sounds = {name: monitor.load_wav(os.path.join(data, name))
                       for name in sorted(os.listdir(data)) if name.endswith(".wav")}
        self.heads = {name: monitor.head(sound) for name, sound in self.sounds.items()}
        self.names = [name for _, name, _ in calls]
        self.at = np.array([recorder.sample_at(when) for when, _, _ in calls], int)

    def model(self, first, last, lags, gain=1.0, skip=None):
        """The calls' effects, call i at at[i] + lags[i], over samples [first, last)."""
        out = np.zeros(last - first)
        for i, (name, at) in enumerate(zip(self.names, self.at + lags)):
            sound = self.sounds[name]
            a, b = max(first, at), min(last, at + len(sound))
            if i != skip and a < b:
                out[a - first:b - first] += gain * sound[a - at:b - at]
        return out

    def fit(self):
        """The latency in samples that lines the calls up with the recording: the start of
        the one buffer's span of latencies in which the calls' own effects match best, on
        average over the calls, and that average.

        Matched call by call, not by one model track: the calls' sounds spread over a
        buffer, much wider than the click of a discus, so no single lag lines them up; and
        the ball throws in a rhythm, so one model shifted by a beat lines up many of them."""
        lo, hi = int(FIT_FROM * SINK_RATE), int(FIT_TO * SINK_RATE)
        step = SINK_RATE // 1000  # 1 ms bins
        bins = (hi - lo) // step
        span = int(BUFFER * 1000)
        total = np.zeros(bins - span)
        for name, at in zip(self.names, self.at):
            head = self.heads[name]
            first = max(0, at + lo)
            scores = monitor.correlate(self.signal[first:at + hi + len(head)], head)
            scores = np.concatenate((np.zeros(first - (at + lo)), scores, np.zeros(hi - lo)))
            binned = scores[:bins * step].reshape(bins, step).max(axis=1)
            windows = np.lib.stride_tricks.sliding_window_view(binned, span + 1)
            total += windows.max(axis=1)[:bins - span]
        best = int(np.argmax(total))
        return lo + best * step, float(total[best] / len(self.names))

    def gains(self, lags):
        """Per call, the gain its effect plays at (least squares against the recording with
        the other calls' sounds taken out at the gain of the whole)."""
        first = int(self.at.min() + lags.min())
        last = int(max(at + lag + len(self.sounds[n])
                       for n, at, lag in zip(self.names, self.at, lags)))
        model = self.model(first, last, lags)
        kept = model * self.kept[first:last]
        whole = float(self.signal[first:last] @ kept / max(kept @ kept, 1e-9))
        own = []
        for i, (name, at) in enumerate(zip(self.names, self.at + lags)):
            sound = self.sounds[name]
            a = at - first
            rest = self.signal[at:at + len(sound)] - whole * (model[a:a + len(sound)] - sound)
            kept = sound * self.kept[at:at + len(sound)]
            own.append(float(rest @ kept / max(kept @ kept, 1e-9)))
        return whole, np.array(own)

    def scores(self, i, lags, gain, lag):
        """Where call i's own effect matches best in its span (a latency in samples, from
        lag less SPREAD to lag and a buffer and SPREAD), with every other call's sound taken
        out; and each effect's best correlation within NEAR of that place."""
        spread, width = int(SPREAD * SINK_RATE), int(BUFFER * SINK_RATE)
        near = int(NEAR * SINK_RATE)
        first = max(0, int(self.at[i] + lag - spread - near))
        within = width + 2 * spread + 2 * near
        signal = self.signal[first:first + within + max(len(h) for h in self.heads.values())]
        rest = signal - self.model(first, first + len(signal), lags, gain, skip=i)
        scores = {name: monitor.correlate(rest, head)[:within + 1]
                  for name, head in self.heads.items()}
        own = scores[self.names[i]]
        if len(own) <= 2 * near:
            return {}, lag
        best = near + int(np.argmax(own[near:len(own) - near]))
        found = {name: float(s[best - near:best + near + 1].max(initial=0.0))
                 for name, s in scores.items()}
        return found, best + first - int(self.at[i])


def check_heard(recorder, calls, data, log):
    """The calls' latency within the bound; each played call heard once (at its gain), by
    its own effect; nothing heard that no call explains."""
    dropped = [c for c in calls if c[2] < 0]
    played = [c for c in calls if c[2] >= 0]
    check(played, "the mixer log holds no effect played")
    unknown = sorted({name for _, name, _ in played} - set(os.listdir(data)))
    check(not unknown, f"effects played from no file of the game's data: {unknown}")
    track = Track(recorder, played, data)
    lag, fit_score = track.fit()
    latency = lag / SINK_RATE
    log(f"{len(played)} effects played ({len(dropped)} dropped, no free channel); latency "
        f"fitted {latency * 1000:.0f} to {(latency + BUFFER) * 1000:.0f} ms (own effects' "
        f"correlation {fit_score:.2f} on average)")
    check(0 <= latency and latency + BUFFER <= LATENCY_BOUND,
          f"the effects sound {latency * 1000:.0f} to {(latency + BUFFER) * 1000:.0f} ms after "
          f"the game's calls (fitted over {len(played)} calls, correlation {fit_score:.2f}); "
          f"the buffers allow {LATENCY_BOUND * 1000:.0f} ms")
    # Each call's own place in that span: first on the recording as it is, then again with
    # the other calls' sounds taken out, which also gives its scores there.
    lags = np.full(len(played), lag)
    gain = 0.0
    for _ in range(2):
        placed = [track.scores(i, lags, gain, lag) for i in range(len(played))]
        lags = np.array([place for _, place in placed])
        gain, gains = track.gains(lags)
    results = [found for found, _ in placed]
    log(f"gain of the effects: {gain:.2f} over all, {gains.min():.2f} to {gains.max():.2f} "
        "call by call")
    margins, owns = [], []
    for (_, name, _), found in zip(played, results):
        owns.append(found.get(name, 0.0))
        margins.append(owns[-1] - max((s for n, s in found.items() if n != name), default=0.0))
    placed = lags / SINK_RATE * 1000
    log(f"each call placed {placed.min():.0f} to {placed.max():.0f} ms after it; own effect "
        f"{min(owns):.2f} at least, {min(margins):.2f} above the best other at least")
    for (when, name, _), found, own_gain in zip(played, results, gains):
        check(abs(own_gain - GAIN) <= GAIN_WITHIN,
              f"{name} called at {when:.3f} sounds at gain {own_gain:.2f}, not once at {GAIN}")
        own = found.get(name, 0.0)
        other, other_name = max(((s, n) for n, s in found.items() if n != name),
                                default=(0.0, "none"))
        check(own >= OWN_AT_LEAST and own - other >= MARGIN,
              f"{name} called at {when:.3f}: its own sound scores {own:.2f} there, "
              f"{other_name} {other:.2f} (wanted {OWN_AT_LEAST} and {MARGIN} above the rest)")
    # What no call explains: the recording less the model, effect by effect, as the gain
    # an effect would sound at in each place (a shape alone would find a tenth of a click
    # left over in a quiet moment of the music).
    first = int(track.at.min() + lags.min())
    last = int(max(at + lag + len(track.sounds[n])
                   for n, at, lag in zip(track.names, track.at, lags)))
    rest = track.signal[first:last] - track.model(first, last, lags, GAIN)
    worst = []
    for name, head in track.heads.items():
        levels = monitor.projections(rest, head, track.kept[first:last])
        if len(levels):
            where = int(np.argmax(levels))
            worst.append((float(levels[where]), name, where))

    def moment(where):  # back to the clock of the calls, through the nearest call
        j = int(np.argmin(abs(track.at + lags - first - where)))
        return played[j][0] + (first + where - track.at[j] - lags[j]) / SINK_RATE

    level, name, where = max(worst)
    log("left after taking the calls' effects out, as gain: " + ", ".join(
        f"{n} {s:.2f} at {moment(w):.2f}" for s, n, w in sorted(worst, reverse=True)))
    check(level < LEFT_BELOW,
          f"{name} heard about {moment(where):.2f} (clock of the calls) with no call to explain "
          f"it: at gain {level:.2f} (an effect plays at {GAIN}) once the calls' own sounds "
          "were taken out")
