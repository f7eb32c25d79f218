"""The game's effects checked against its own mixer calls (mixer_log.cpp, preloaded).

The log says which effect the game asked for and when; the sink's monitor says what was
heard. Three questions, answered apart:
  - do the calls fit what the screen showed: each event seen on the screen has exactly one
    call of its effect near it (a swapped sound table, a doubled play);
  - the latency, call to monitor: one figure fitted from the whole recording against a
    model track (each call's effect, from the game's data files, at its call time), then
    each call placed near it; bounded by what the buffers allow;
  - what was heard: each call's own waveform where it plays scores clearly above every
    other effect, and what is left after taking the model out holds no effect (a sound
    played twice, or played with no call).
"""

import os

import numpy as np

import monitor
from play import check
from session import SINK_RATE

# The mixer fills SDL's buffer of 4096 frames at 44.1 kHz (93 ms; the game's
# Mix_OpenAudio) and the stream to the server holds one such buffer (SDL's PulseAudio
# target length): a call waits at most two buffers before its sound reaches the sink,
# 186 ms, plus the sink's own period and the recording's tie to the clock (tens of ms).
LATENCY_BOUND = 0.3  # s
# A call's sound starts with the next buffer the mixer fills: calls sound up to one buffer
# apart from the fitted latency, plus the recording's tie to the clock.
PLACE_WITHIN = 0.12  # s either side of the fitted latency
FIT_FROM, FIT_TO = -0.2, 1.5  # s of latencies the fit looks through: past the bound, so
# that a lag beyond it is measured and named, not missed
# Where two grabs saw an event: its call comes before the later grab ends, and at most this
# long before the earlier grab started (the picture's own way to the grab).
CALL_BEFORE = 0.1  # s
# Measured on the play scenario (see the commit that set them): the own effect at its call
# scores OWN_AT_LEAST or more and MARGIN above every other effect there; the residual holds
# no effect above RESIDUAL_BELOW, while a sound played twice leaves one well above it.
OWN_AT_LEAST = 0.6
MARGIN = 0.2
RESIDUAL_BELOW = 0.3


def read_calls(path):
    """The mixer log: (clock time, effect file, channel given or -1) per call."""
    calls = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                micros, name, _, given = line.split()
                calls.append((int(micros) / 1e6, name, int(given)))
    return calls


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
        """The latency in samples that best lines the model up with the recording, the
        correlation there and the gain that fits it."""
        first = int(self.at.min())
        last = int(max(at + len(self.sounds[n]) for n, at in zip(self.names, self.at)))
        model = self.model(first, last, np.zeros(len(self.at), int))
        lo, hi = int(FIT_FROM * SINK_RATE), int(FIT_TO * SINK_RATE)
        segment = self.signal[max(0, first + lo):last + hi]
        scores = monitor.correlate(segment, model)
        check(len(scores) > 0, "the recording does not reach the calls")
        best = int(np.argmax(scores))
        lag = best + max(0, first + lo) - first
        part = segment[best:best + len(model)]
        return lag, float(scores[best]), float(part @ model / (model @ model))

    def scores(self, i, lags, gain, around):
        """Each effect's best correlation near call i's place, with every other call's
        sound taken out, and where its own effect scores best (a lag in samples)."""
        within = int(PLACE_WITHIN * SINK_RATE)
        first = int(self.at[i] + around - within)
        last = first + 2 * within + max(len(h) for h in self.heads.values())
        signal = self.signal[max(0, first):last]
        if len(signal) == 0:
            return {}, around
        rest = signal - self.model(max(0, first), max(0, first) + len(signal), lags, gain, skip=i)
        found, place = {}, around
        for name, head in self.heads.items():
            scores = monitor.correlate(rest, head)[:2 * within + 1]
            found[name] = float(scores.max()) if len(scores) else 0.0
            if name == self.names[i] and len(scores):
                place = int(np.argmax(scores)) + max(0, first) - int(self.at[i])
        return found, place


def check_heard(recorder, calls, data, log):
    """Each played call heard once, by its own effect, within the latency bound; nothing
    heard that no call explains."""
    dropped = [c for c in calls if c[2] < 0]
    played = [c for c in calls if c[2] >= 0]
    check(played, "the mixer log holds no effect played")
    unknown = sorted({name for _, name, _ in played} - set(os.listdir(data)))
    check(not unknown, f"effects played from no file of the game's data: {unknown}")
    recorder.wait_until(played[-1][0] + FIT_TO + 1.5)
    track = Track(recorder, played, data)
    lag, fit_score, gain = track.fit()
    latency = lag / SINK_RATE
    log(f"{len(played)} effects played ({len(dropped)} dropped, no free channel); latency "
        f"fitted {latency * 1000:.0f} ms (model correlation {fit_score:.2f}, gain {gain:.2f})")
    check(0 <= latency <= LATENCY_BOUND,
          f"the effects sound {latency * 1000:.0f} ms after the game's calls (fitted over "
          f"{len(played)} calls, correlation {fit_score:.2f}); the buffers allow "
          f"{LATENCY_BOUND * 1000:.0f} ms")
    # Each call's own place near the fitted latency, then its scores with the others there.
    lags = np.full(len(played), lag)
    for i in range(len(played)):
        lags[i] = track.scores(i, lags, gain, lag)[1]
    results = [track.scores(i, lags, gain, lags[i])[0] for i in range(len(played))]
    margins, owns = [], []
    for (when, name, _), found, place in zip(played, results, lags):
        own = found.get(name, 0.0)
        other, other_name = max(((s, n) for n, s in found.items() if n != name),
                                default=(0.0, "none"))
        owns.append(own)
        margins.append(own - other)
        check(0 <= place / SINK_RATE <= LATENCY_BOUND,
              f"{name} called at {when:.3f} sounds {place / SINK_RATE * 1000:.0f} ms later; "
              f"the buffers allow {LATENCY_BOUND * 1000:.0f} ms")
        check(own >= OWN_AT_LEAST and own - other >= MARGIN,
              f"{name} called at {when:.3f}: its own sound scores {own:.2f} there, "
              f"{other_name} {other:.2f} (wanted {OWN_AT_LEAST} and {MARGIN} above the rest)")
    placed = lags / SINK_RATE * 1000
    log(f"each call placed {placed.min():.0f} to {placed.max():.0f} ms after it; own effect "
        f"{min(owns):.2f} at least, {min(margins):.2f} above the best other at least")
    # What no call explains: the recording less the model, effect by effect.
    first = int(track.at.min() + lags.min())
    last = int(max(at + lag + len(track.sounds[n])
                   for n, at, lag in zip(track.names, track.at, lags)))
    rest = track.signal[first:last] - track.model(first, last, lags, gain)
    worst = []
    for name, head in track.heads.items():
        scores = monitor.correlate(rest, head)
        if len(scores):
            where = int(np.argmax(scores))
            worst.append((float(scores[where]), name, where))
    score, name, where = max(worst)
    moment = played[0][0] + (first + where - track.at[0] - lags[0]) / SINK_RATE
    log("left after taking the calls' effects out: "
        + ", ".join(f"{n} {s:.2f}" for s, n, _ in sorted(worst, reverse=True)))
    check(score < RESIDUAL_BELOW,
          f"{name} heard about {moment:.2f} (clock of its calls) with no call to explain it: "
          f"correlation {score:.2f} after the calls' own sounds were taken out")
