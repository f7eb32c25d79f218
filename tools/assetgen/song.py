"""The background music: a driving A-minor loop for six channels, about 46 seconds.

Samples are synthesised here at 22050 Hz; tonal ones get a C5 speed that makes
note C-5 sound at middle C whatever pitch they were rendered at.
"""
import numpy as np

from . import synth
from .itfile import Cell, Module, Pattern, Sample, build, note

RATE = 22050
MIDDLE_C = 261.6256
ROWS = 64
ROWS_PER_BAR = 16

LEAD, BASS, ARP, KICK, SNARE, HAT = range(1, 7)  # 1-based sample numbers
CH_LEAD, CH_BASS, CH_ARP, CH_KICK, CH_SNARE, CH_HAT = range(6)
PANS = [32, 30, 44, 32, 26, 40]


def _tonal(name, f0, duration, weight, tau, volume):
    t = synth.seconds(duration, RATE)
    wave = synth.additive(synth.phase_of(f0, len(t), RATE), synth.harmonics_below(f0, RATE, weight))
    wave = synth.fade_edges(synth.normalise(wave * synth.decay(t, tau), 0.9), RATE, 0.001, 0.02)
    return Sample(name, synth.to_int16(wave), int(round(RATE * MIDDLE_C / f0)), volume)


def _drum(name, signal, volume):
    wave = synth.fade_edges(synth.normalise(signal, 0.9), RATE, 0.0005, 0.01)
    return Sample(name, synth.to_int16(wave), RATE, volume)


def samples():
    t = synth.seconds(0.32, RATE)
    kick = np.sin(2 * np.pi * synth.phase_of(45 + 110 * np.exp(-t / 0.03), len(t), RATE)) \
        * synth.decay(t, 0.11)
    t = synth.seconds(0.22, RATE)
    snare = synth.lowpass(synth.noise(len(t), 101), 6500, RATE) * synth.decay(t, 0.06) \
        + np.sin(2 * np.pi * 190 * t) * synth.decay(t, 0.035) * 0.6
    t = synth.seconds(0.06, RATE)
    raw = synth.noise(len(t), 202)
    hat = (raw - synth.lowpass(raw, 6000, RATE)) * synth.decay(t, 0.015)
    return [
        # pulse-like: odd harmonics strong, even ones weak, softened at the top
        _tonal("lead", MIDDLE_C, 0.9, lambda k: (1.0 if k % 2 else 0.35) / k * np.exp(-k / 14),
               0.45, 44),
        _tonal("bass", MIDDLE_C / 4, 0.45, lambda k: np.exp(-k / 5) / k, 0.25, 60),
        _tonal("arp", MIDDLE_C * 2, 0.3, lambda k: [1.0, 0.4, 0.25, 0.1][k - 1] if k <= 4 else 0,
               0.09, 30),
        _drum("kick", kick, 64),
        _drum("snare", snare, 40),
        _drum("hat", hat, 24),
    ]


# one chord per bar: root for the bass, three tones for the arpeggio
CHORDS = {
    "Am": ("A-2", ["A-5", "C-6", "E-6"]),
    "F": ("F-2", ["F-5", "A-5", "C-6"]),
    "C": ("C-3", ["G-5", "C-6", "E-6"]),
    "G": ("G-2", ["G-5", "B-5", "D-6"]),
    "E": ("E-2", ["G#5", "B-5", "E-6"]),
}
VERSE = ["Am", "F", "C", "G"]
TURN = ["Am", "F", "G", "E"]

# (row in bar, note) per bar
MELODY_A = [
    [(0, "E-6"), (4, "C-6"), (6, "D-6"), (8, "E-6"), (12, "A-5")],
    [(0, "F-6"), (4, "E-6"), (6, "D-6"), (8, "C-6"), (12, "A-5")],
    [(0, "G-6"), (4, "E-6"), (6, "G-6"), (8, "C-7"), (12, "G-6")],
    [(0, "D-6"), (4, "B-5"), (8, "D-6"), (10, "G-6"), (12, "F-6"), (14, "D-6")],
]
MELODY_B = [
    [(0, "A-6"), (4, "G-6"), (6, "E-6"), (8, "C-6"), (10, "E-6"), (12, "A-6")],
    [(0, "C-7"), (4, "A-6"), (8, "F-6"), (12, "A-6")],
    [(0, "B-6"), (4, "G-6"), (8, "D-6"), (12, "B-5"), (14, "D-6")],
    [(0, "G#6"), (4, "B-6"), (8, "E-6"), (12, "G#6"), (14, "B-6")],
]
BASS_STEPS = [(0, 0), (2, 0), (4, 12), (6, 0), (8, 0), (10, 12), (12, 7), (14, 12)]
ARP_STEPS = [0, 1, 2, 1]


def _bar(cells, bar, chord, melody=None, drums=True, full_bass=True):
    base = bar * ROWS_PER_BAR
    root, tones = CHORDS[chord]
    steps = BASS_STEPS if full_bass else BASS_STEPS[::4]
    for row, offset in steps:
        cells.append(Cell(base + row, CH_BASS, note(root) + offset, BASS))
    for row in range(ROWS_PER_BAR):
        tone = note(tones[ARP_STEPS[row % 4]]) + (12 if row % 8 >= 4 else 0)
        cells.append(Cell(base + row, CH_ARP, tone, ARP, 30 if row % 4 == 0 else 18))
    if melody:
        for row, name in melody:
            cells.append(Cell(base + row, CH_LEAD, note(name), LEAD))
    cells.append(Cell(base, CH_KICK, note("C-5"), KICK))
    if drums:
        cells.append(Cell(base + 8, CH_KICK, note("C-5"), KICK))
        for row in (4, 12):
            cells.append(Cell(base + row, CH_SNARE, note("C-5"), SNARE))
        for row in range(2, ROWS_PER_BAR, 2):
            cells.append(Cell(base + row, CH_HAT, note("C-5"), HAT, 28 if row % 4 == 2 else 14))


def _pattern(chords, melody=None, drums=True, full_bass=True):
    cells = []
    for bar, chord in enumerate(chords):
        _bar(cells, bar, chord, melody[bar] if melody else None, drums, full_bass)
    return Pattern(ROWS, cells)


def module():
    patterns = [
        _pattern(VERSE),                              # groove alone
        _pattern(VERSE, MELODY_A),                    # tune
        _pattern(TURN, MELODY_B),                     # answer
        _pattern(VERSE, drums=False, full_bass=False),  # breather
    ]
    return Module(
        name="Repeat Beat",
        speed=6,
        tempo=125,
        pans=PANS,
        orders=[0, 1, 2, 1, 3, 2],
        samples=samples(),
        patterns=patterns,
    )


def write(path):
    path.write_bytes(build(module()))
