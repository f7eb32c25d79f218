"""The five sound effects, as 16-bit mono WAV files at 44100 Hz.

The mixer runs at 44100 Hz, so these load without resampling; it turns mono
into stereo itself.
"""
import wave

import numpy as np

from . import synth

RATE = 44100


def discus():
    """A short rising zip: the throw must read instantly and not mask the music."""
    t = synth.seconds(0.14, RATE)
    freq = 700 + 2200 * (t / t[-1]) ** 0.6
    tone = synth.square(synth.phase_of(freq, len(t), RATE))
    tone = synth.lowpass(tone, 5000, RATE)
    hiss = synth.lowpass(synth.noise(len(t), 11), 6000, RATE) * 0.25
    return (tone + hiss) * synth.decay(t, 0.06) * 0.8


def robot():
    """A falling zap over a crunch of coarse noise: a robot coming apart."""
    t = synth.seconds(0.38, RATE)
    freq = 140 + 900 * np.exp(-t / 0.07)
    zap = synth.additive(synth.phase_of(freq, len(t), RATE),
                         [1.0 / k for k in range(1, 9)]) * synth.decay(t, 0.12)
    # held noise values give the crunch its gritty, bit-crushed texture
    crunch = np.repeat(synth.noise(len(t) // 24 + 1, 23), 24)[:len(t)]
    crunch = synth.lowpass(crunch, 3500, RATE) * synth.decay(t, 0.09)
    return zap * 0.7 + crunch * 0.9


def ball():
    """A slow, wobbling slide down with a burst at the start: the player's loss."""
    t = synth.seconds(0.95, RATE)
    freq = 520 * 2 ** (-2.3 * t / t[-1]) * (1 + 0.04 * np.sin(2 * np.pi * 9 * t))
    phase = synth.phase_of(freq, len(t), RATE)
    tone = synth.triangle(phase) * 0.6 + synth.additive(phase, [0, 0.25, 0, 0.12]) * 0.4
    tone *= np.minimum(1.0, (t[-1] - t) / 0.25)
    burst = synth.lowpass(synth.noise(len(t), 37), 2500, RATE) * synth.decay(t, 0.05)
    return tone * 0.75 + burst * 0.8


def tick():
    """A dry wood-block click; ten of them count down the last ten seconds."""
    t = synth.seconds(0.07, RATE)
    body = (np.sin(2 * np.pi * 1450 * t) * 0.7 + np.sin(2 * np.pi * 2330 * t) * 0.3)
    return body * synth.decay(t, 0.012)


def timeup():
    """Three falling beeps and a low buzz: the countdown ran out."""
    parts = []
    for freq in (880.0, 660.0, 440.0):
        t = synth.seconds(0.16, RATE)
        beep = synth.additive(synth.phase_of(freq, len(t), RATE), [1, 0, 0.33, 0, 0.2, 0, 0.14])
        parts += [synth.fade_edges(beep * 0.8, RATE), np.zeros(int(0.04 * RATE))]
    t = synth.seconds(0.55, RATE)
    buzz = synth.square(synth.phase_of(110.0, len(t), RATE)) \
        + synth.square(synth.phase_of(116.5, len(t), RATE))
    buzz = synth.lowpass(buzz * 0.3, 1800, RATE) * np.minimum(1.0, (t[-1] - t) / 0.2)
    parts.append(buzz)
    return np.concatenate(parts)


EFFECTS = {
    "ball.wav": ball,
    "discus.wav": discus,
    "robot.wav": robot,
    "tick.wav": tick,
    "timeup.wav": timeup,
}


def write_wav(path, signal):
    samples = synth.to_int16(synth.normalise(synth.fade_edges(signal, RATE), 0.7))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def write_all(directory):
    for name, make in EFFECTS.items():
        write_wav(directory / name, make())
