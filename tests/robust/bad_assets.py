#!/usr/bin/python3
"""Every asset file broken six ways, each against the real binary.

A broken file must end the game with that file's one-line message and status 1,
no crash, no hang and no sanitizer report. Where a library takes a truncated or
random file without complaint, the game must still come up to the title and end
normally on a quit request; the table says which cases did that.

usage: bad_assets.py --binary PATH --data DIR [--only FILE ...] [--timeout SECONDS]
"""
import argparse
import os
import random
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gamerun import ASSETS, headless_env, run_game, scratch_copy  # noqa: E402


def formats_for(name):
    """The messages a failure of this file may end with, as patterns."""
    n = re.escape(name)
    if name.endswith(".png"):
        return [rf"Error loading image {n}: .+",
                rf"Could not convert image {n}: .+",
                r"Could not make an image transparent: .+"]
    if name == "font.ttf":
        return [r"Font error: .+"]
    if name == "REPBEAT.IT":
        return [r"Mixer error: .+"]
    return [rf"Mixer error loading {n}: .+"]


def break_missing(path):
    os.remove(path)


def break_empty(path):
    open(path, "wb").close()


def break_truncated(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[: len(data) // 2])


def random_bytes(path, count):
    rng = random.Random("quandrix " + os.path.basename(path))  # the same bytes every run
    return bytes(rng.getrandbits(8) for _ in range(count))


def break_random(path):
    data = random_bytes(path, os.path.getsize(path))
    with open(path, "wb") as f:
        f.write(data)


def break_garbled(path):
    """The header kept, so the file passes the format check and the decoder
    itself meets the garbage."""
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:64] + random_bytes(path, len(data) - 64))


def break_folder(path):
    os.remove(path)
    os.mkdir(path)


# (kind, how to break the file, whether a library may take it and the game run on)
KINDS = [
    ("missing", break_missing, False),
    ("empty", break_empty, False),
    ("truncated", break_truncated, True),
    ("random", break_random, True),
    ("garbled", break_garbled, True),
    ("folder", break_folder, False),
]

SANITIZER_MARKS = ("Sanitizer", "runtime error:", "LeakSanitizer")

# libpng's own error handler writes to stderr before SDL_image hands the failure back,
# and SDL_image gives the game no way to quiet it. Such lines are listed in the table;
# the game's own output must still be exactly one line, the last.
LIBRARY_LINES = {".png": r"libpng (error|warning): .+"}


def library_lines(name, lines):
    pattern = LIBRARY_LINES.get(os.path.splitext(name)[1])
    count = 0
    while pattern and count < len(lines) and re.fullmatch(pattern, lines[count]):
        count += 1
    return count


def judge(name, may_run, outcome):
    """Returns (problem or None, what happened)."""
    if outcome.status is None:
        return "hung (killed after the time limit)", ""
    if outcome.status < 0:
        return f"killed by signal {-outcome.status}", outcome.stderr.strip()
    if any(mark in outcome.stderr for mark in SANITIZER_MARKS):
        return "sanitizer report", outcome.stderr.strip()
    if outcome.stdout:
        return "wrote to standard output", outcome.stdout.strip()
    if outcome.status == 0:
        if not outcome.terminated:
            return "ended with status 0 before the title screen", outcome.stderr.strip()
        if outcome.stderr:
            return "status 0 but wrote to standard error", outcome.stderr.strip()
        if not may_run:
            return "ran although the file is unusable", "accepted"
        return None, "accepted: came up to the title, status 0 on quit"
    if outcome.status != 1:
        return f"status {outcome.status}", outcome.stderr.strip()
    if not outcome.stderr.endswith("\n"):
        return "standard error does not end with a newline", outcome.stderr
    lines = outcome.stderr[:-1].split("\n")
    skipped = library_lines(name, lines)
    ours = lines[skipped:]
    what = " | ".join(["library: " + line for line in lines[:skipped]] + ours)
    if len(ours) != 1:
        return f"{len(ours)} lines from the game on standard error, not one", what
    if not any(re.fullmatch(f, ours[0]) for f in formats_for(name)):
        return "message not in this file's format", what
    return None, what


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--only", nargs="*", default=ASSETS)
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    env = headless_env()

    failures = 0
    cases = 0
    for name in args.only:
        for kind, break_file, may_run in KINDS:
            work = scratch_copy(args.data)
            try:
                break_file(os.path.join(work, name))
                outcome = run_game([binary], work, env, args.timeout)
            finally:
                shutil.rmtree(work)
            problem, what = judge(name, may_run, outcome)
            cases += 1
            verdict = "ok  " if problem is None else "FAIL"
            print(f"{verdict} {name:<13} {kind:<10} {what}")
            if problem is not None:
                failures += 1
                print(f"     -> {problem}")
    print(f"bad assets: {cases - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
