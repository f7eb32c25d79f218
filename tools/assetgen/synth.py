"""Small deterministic synthesis kit shared by the sound effects and the music.

Everything is float64 numpy arrays in -1..1 at an explicit sample rate, so the
same call always gives the same samples (no wall-clock or global random state).
"""
import numpy as np


def seconds(duration, rate):
    """Time of each sample of a sound lasting `duration` seconds."""
    return np.arange(int(round(duration * rate))) / rate


def phase_of(freq, n, rate):
    """Running phase in cycles for a constant or per-sample frequency."""
    f = np.broadcast_to(np.asarray(freq, dtype=np.float64), (n,))
    return np.cumsum(f) / rate


def additive(phase, amplitudes):
    """Sum of harmonics k+1 with the given amplitudes: band-limited by choice of list."""
    out = np.zeros_like(phase)
    for k, a in enumerate(amplitudes):
        if a:
            out += a * np.sin(2 * np.pi * (k + 1) * phase)
    return out


def harmonics_below(f0, rate, weight):
    """Amplitudes weight(k) for harmonics k = 1.. that stay under the Nyquist limit."""
    count = max(1, int((rate / 2 - 1) // f0))
    return [weight(k) for k in range(1, count + 1)]


def square(phase):
    """Naive square: only for short, bright effects where aliasing is part of the charm."""
    return np.where((phase % 1.0) < 0.5, 1.0, -1.0)


def triangle(phase):
    p = phase % 1.0
    return 4 * np.abs(p - 0.5) - 1


def noise(n, seed):
    """White noise from a fixed xorshift32 stream, independent of numpy's generators."""
    state = seed & 0xFFFFFFFF or 1
    out = np.empty(n)
    for i in range(n):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = state / 2147483648.0 - 1.0
    return out


def lowpass(signal, cutoff, rate):
    """One-pole low-pass; cutoff may be a constant or a per-sample array."""
    c = np.broadcast_to(np.asarray(cutoff, dtype=np.float64), signal.shape)
    alpha = 1 - np.exp(-2 * np.pi * c / rate)
    out = np.empty_like(signal)
    acc = 0.0
    for i, (x, a) in enumerate(zip(signal, alpha)):
        acc += a * (x - acc)
        out[i] = acc
    return out


def decay(t, tau):
    return np.exp(-t / tau)


def fade_edges(signal, rate, attack=0.002, release=0.004):
    """Short linear ramps so no sound starts or stops with a click."""
    out = signal.copy()
    a = min(len(out), max(1, int(attack * rate)))
    r = min(len(out), max(1, int(release * rate)))
    out[:a] *= np.linspace(0, 1, a, endpoint=False)
    out[len(out) - r:] *= np.linspace(1, 0, r)
    return out


def normalise(signal, peak):
    top = np.max(np.abs(signal))
    return signal if top == 0 else signal * (peak / top)


def to_int16(signal):
    return np.clip(np.round(signal * 32767), -32768, 32767).astype('<i2')
