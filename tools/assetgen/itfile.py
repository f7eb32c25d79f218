"""Writer for Impulse Tracker modules in sample mode (no instruments).

Only what the music needs: uncompressed signed 16-bit mono samples, optional
forward loops, packed patterns, an order list. The mixer's module player
detects the format from the "IMPM" magic, so the layout must be exact.
"""
import struct
from dataclasses import dataclass, field

import numpy as np

HEADER_SIZE = 0xC0
SAMPLE_HEADER_SIZE = 0x50
PATTERN_HEADER_SIZE = 8
ORDER_END = 255
MAX_CHANNELS = 64
CHANNEL_DISABLED = 0x80
PAN_CENTRE = 32

SAMPLE_PRESENT = 0x01
SAMPLE_16BIT = 0x02
SAMPLE_LOOP = 0x10
CONVERT_SIGNED = 0x01


@dataclass
class Sample:
    name: str
    data: np.ndarray          # int16, mono
    c5speed: int              # playback rate of note C-5
    volume: int = 64          # default volume 0..64
    loop: tuple | None = None  # (begin, end) in samples


@dataclass
class Cell:
    row: int
    channel: int
    note: int | None = None    # 0..119
    sample: int | None = None  # 1-based sample number
    volume: int | None = None  # volume column 0..64
    effect: tuple | None = None  # (command letter index 1..26, parameter)


@dataclass
class Pattern:
    rows: int
    cells: list = field(default_factory=list)


@dataclass
class Module:
    name: str
    speed: int
    tempo: int
    pans: list                 # pan 0..64 per used channel
    orders: list               # pattern indices, without the end marker
    samples: list
    patterns: list
    global_volume: int = 128
    mix_volume: int = 48


def note(name):
    """'C-5', 'G#4' ... as an IT note number (C-0 is 0)."""
    names = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
    return names.index(name[:2]) + 12 * int(name[2:])


def _text(value, size):
    raw = value.encode("ascii")[:size - 1]
    return raw + b"\0" * (size - len(raw))


def _pack_pattern(pattern):
    rows = [[] for _ in range(pattern.rows)]
    for cell in pattern.cells:
        rows[cell.row].append(cell)
    out = bytearray()
    for cells in rows:
        seen = set()
        for cell in sorted(cells, key=lambda c: c.channel):
            if cell.channel in seen:
                raise ValueError(f"two cells on channel {cell.channel} in row {cell.row}")
            seen.add(cell.channel)
            mask, data = 0, []
            if cell.note is not None:
                mask |= 1
                data.append(cell.note)
            if cell.sample is not None:
                mask |= 2
                data.append(cell.sample)
            if cell.volume is not None:
                mask |= 4
                data.append(cell.volume)
            if cell.effect is not None:
                mask |= 8
                data += list(cell.effect)
            # always send the mask: simpler than tracking what each channel had last
            out += bytes([(cell.channel + 1) | 0x80, mask] + data)
        out.append(0)
    return struct.pack("<HH4x", len(out), pattern.rows) + bytes(out)


def _sample_header(sample, offset):
    flags = SAMPLE_PRESENT | SAMPLE_16BIT | (SAMPLE_LOOP if sample.loop else 0)
    begin, end = sample.loop or (0, 0)
    return b"IMPS" + _text(sample.name[:12], 12) + struct.pack(
        "<BBBB26sBBIIIIIII4B",
        0, 64, flags, sample.volume,
        _text(sample.name, 26),
        CONVERT_SIGNED, PAN_CENTRE,
        len(sample.data), begin, end, sample.c5speed,
        0, 0, offset,
        0, 0, 0, 0)


def build(module):
    """The complete module file as bytes."""
    if len(module.pans) > MAX_CHANNELS:
        raise ValueError("too many channels")
    orders = list(module.orders) + [ORDER_END]
    pans = list(module.pans) + [PAN_CENTRE | CHANNEL_DISABLED] * (MAX_CHANNELS - len(module.pans))
    header = b"IMPM" + _text(module.name, 26) + struct.pack(
        "<BBHHHHHHHHBBBBBBHII",
        4, 16,
        len(orders), 0, len(module.samples), len(module.patterns),
        0x0214, 0x0200,
        0x0001 | 0x0008,  # stereo, linear slides
        0,
        module.global_volume, module.mix_volume, module.speed, module.tempo,
        128, 0,
        0, 0, 0)
    header += bytes(pans) + bytes([64] * MAX_CHANNELS)
    assert len(header) == HEADER_SIZE

    table_end = HEADER_SIZE + len(orders) + 4 * (len(module.samples) + len(module.patterns))
    sample_headers_at = table_end
    patterns_at = sample_headers_at + SAMPLE_HEADER_SIZE * len(module.samples)
    packed = [_pack_pattern(p) for p in module.patterns]
    pattern_offsets = []
    position = patterns_at
    for p in packed:
        pattern_offsets.append(position)
        position += len(p)

    sample_blob = bytearray()
    headers = bytearray()
    for sample in module.samples:
        headers += _sample_header(sample, position + len(sample_blob))
        sample_blob += sample.data.astype("<i2").tobytes()

    sample_offsets = [sample_headers_at + SAMPLE_HEADER_SIZE * i
                      for i in range(len(module.samples))]
    tables = bytes(orders) + struct.pack(f"<{len(sample_offsets)}I", *sample_offsets) \
        + struct.pack(f"<{len(pattern_offsets)}I", *pattern_offsets)
    return header + tables + bytes(headers) + b"".join(packed) + bytes(sample_blob)
