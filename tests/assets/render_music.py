#!/usr/bin/python3
"""Renders the music with an independent tracker player (xmp) and checks what comes
out: the module loads without a complaint, one pass lasts at least 30 seconds, and
the sound is at full strength and not clipped.

usage: render_music.py MODULE
"""
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

import numpy as np


def main(module):
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "render.wav"
        run = subprocess.run(["xmp", "--quiet", "-o", str(out), module],
                             capture_output=True, text=True, timeout=120)
        complaints = [line for line in (run.stdout + run.stderr).splitlines()
                      if any(word in line.lower() for word in ("warning", "error", "unsupported"))]
        if run.returncode != 0 or complaints or not out.exists():
            print(f"xmp exited {run.returncode}: {complaints or run.stderr.strip()}")
            return 1
        with wave.open(str(out)) as w:
            seconds = w.getnframes() / w.getframerate()
            samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    peak = int(np.abs(samples.astype(np.int32)).max())
    rms = float(np.sqrt(np.mean(samples.astype(np.float64) ** 2)))
    print(f"one pass: {seconds:.1f} s, peak {peak}, rms {rms:.0f}")
    failures = []
    if seconds < 30:
        failures.append("shorter than 30 s before it repeats")
    if rms < 1500:  # the full arrangement measures about 3600; a lost sample shows here
        failures.append("too quiet: instruments missing or silent")
    if peak >= 32767:
        failures.append("clipped")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
