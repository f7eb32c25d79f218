"""What the sound server played, recorded from its sink's monitor, and the game's own
sounds found in it by normalised cross-correlation.

The recording's samples are tied to the clock of the test: every chunk parec hands
over is stamped when it arrives. A chunk can arrive late, never early, so the least
delayed chunk among its neighbours (half a second either side) ties samples to the
clock; tying them all through the first chunk would not do, as a loaded machine makes
the null sink, which runs on a timer, play fewer samples than the clock counts.
"""

import subprocess
import threading
import time
import wave

import numpy as np

from drivers.session import SINK, SINK_RATE

PEAK_WIDTH = SINK_RATE // 20  # samples: 50 ms
CLIP_NEAR = 30000  # of 32767: a clipped top, after resampling rings a little below it
CLIP_SPREAD = SINK_RATE // 500  # samples either side: 2 ms of the resampler's filter


class Recorder:
    def __init__(self, desk):
        self.process = subprocess.Popen(
            desk.command(["parec", "-d", f"{SINK}.monitor", "--format=s16le",
                          f"--rate={SINK_RATE}", "--channels=2", "--latency-msec=10",
                          "--raw"]),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.data = bytearray()
        self.start = None  # clock time of sample 0 by the earliest chunk
        self.arrivals = []  # (clock time, frames recorded by then)
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read1(16384)
            now = time.monotonic()
            if not chunk:
                return
            with self.lock:
                self.data += chunk
                frames = len(self.data) // 4
                self.arrivals.append((now, frames))
                first = now - frames / SINK_RATE
                if self.start is None or first < self.start:
                    self.start = first

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        self.thread.join(timeout=5)

    def offsets(self):
        """Per chunk: (its arrival time, the clock time of sample 0 as its neighbourhood
        ties the recording to the clock)."""
        with self.lock:
            arrivals = np.array(self.arrivals, float).reshape(-1, 2)
        raw = arrivals[:, 0] - arrivals[:, 1] / SINK_RATE
        span = 50  # chunks of 10 ms: half a second either side
        padded = np.concatenate((np.full(span, np.inf), raw, np.full(span, np.inf)))
        windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * span + 1)
        return arrivals[:, 0], windows.min(axis=1)

    def sample_at(self, moment):
        """The sample index played at a clock time."""
        times, offsets = self.offsets()
        if len(times) == 0:
            return 0
        j = min(int(np.searchsorted(times, moment)), len(times) - 1)
        return int(round((moment - offsets[j]) * SINK_RATE))

    def mono(self):
        """The recording so far, left plus right, as floats; and the time of sample 0."""
        with self.lock:
            data = bytes(self.data[:len(self.data) // 4 * 4])
            start = self.start
        samples = np.frombuffer(data, "<i2").astype(np.float64).reshape(-1, 2)
        return samples.sum(axis=1), start

    def clipped(self):
        """Per sample of mono(), whether it lies near where a channel reached full scale: the
        mixer clips the sum of the music and the effects, and the server's resampling
        spreads the clipped tops over a few neighbours."""
        with self.lock:
            data = bytes(self.data[:len(self.data) // 4 * 4])
        samples = np.frombuffer(data, "<i2").reshape(-1, 2)
        full = (np.abs(samples.astype(np.int32)) >= CLIP_NEAR).any(axis=1)
        spread = np.convolve(full, np.ones(2 * CLIP_SPREAD + 1), "same")
        return spread > 0

    def wait_until(self, moment, timeout=20):
        """Until the recording holds the sound of a clock time (parec may lag behind)."""
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                done = self.start is not None and \
                    self.start + len(self.data) / 4 / SINK_RATE >= moment
            if done:
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the monitor recording stalled")
            time.sleep(0.05)

    def seconds(self):
        with self.lock:
            return len(self.data) / 4 / SINK_RATE


def load_wav(path, rate=SINK_RATE):
    """A sound file as mono floats at the sink's rate (linear interpolation)."""
    with wave.open(path) as w:
        channels, width, own_rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f"{path}: {8 * width}-bit samples")
    samples = np.frombuffer(raw, "<i2").astype(np.float64).reshape(-1, channels).sum(axis=1)
    if own_rate == rate:
        return samples
    # Band-limited, as the sound server resamples: straight lines between samples would
    # leave the high notes of a click a tenth off, too much to take a sound out by its model.
    padded = np.concatenate((samples, np.zeros(len(samples))))  # no wrap-around at the ends
    size = int(round(len(padded) * rate / own_rate))
    spectrum = np.fft.rfft(padded)[:size // 2 + 1]
    return np.fft.irfft(spectrum, size)[:int(len(samples) * rate / own_rate)] * size / len(padded)


def head(template, share=0.9):
    """The start of a sound that holds most of its energy (at least 50 ms of it). A
    decaying tail adds little to a match and much to what else it overlaps: the music
    and the next discus, which the ball throws at every turn."""
    energy = np.cumsum(template ** 2)
    if len(energy) == 0:
        return template
    length = int(np.searchsorted(energy, share * energy[-1])) + 1
    return template[:max(length, PEAK_WIDTH)]


def correlate(signal, template):
    """Normalised cross-correlation of template at every offset into signal."""
    n = len(template)
    if n == 0 or len(signal) < n:
        return np.zeros(0)
    size = 1 << int(np.ceil(np.log2(len(signal) + n)))
    spectrum = np.fft.rfft(signal, size) * np.conj(np.fft.rfft(template, size))
    products = np.fft.irfft(spectrum, size)[:len(signal) - n + 1]
    energy = np.concatenate(([0.0], np.cumsum(signal ** 2)))
    window = np.sqrt(np.maximum(energy[n:] - energy[:-n], 1e-9))
    return products / (window * max(np.sqrt((template ** 2).sum()), 1e-9))


def projections(signal, template, kept):
    """The gain template would have at every offset into signal (least squares over the
    samples kept; none where fewer than half of the template's energy is kept)."""
    n = len(template)
    if n == 0 or len(signal) < n:
        return np.zeros(0)
    size = 1 << int(np.ceil(np.log2(len(signal) + n)))

    def across(values, shape):
        spectrum = np.fft.rfft(values, size) * np.conj(np.fft.rfft(shape, size))
        return np.fft.irfft(spectrum, size)[:len(signal) - n + 1]

    energy = across(kept.astype(float), template ** 2)
    enough = energy >= 0.5 * (template @ template)
    return np.where(enough, across(signal * kept, template) / np.maximum(energy, 1e-9), 0.0)
