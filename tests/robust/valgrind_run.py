#!/usr/bin/python3
"""The real game under valgrind's memcheck, from start-up to its end: a normal run up
to the title screen ended by a quit request, and two fatal errors, one with only the
display open and one with the mixer open too (their exit handlers differ). No memory
error may be reported; leaks are not counted, since the game leaves its surfaces to
the end of the process.

usage: valgrind_run.py --binary PATH --data DIR [--timeout SECONDS]
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gamerun import headless_env, run_game, scratch_copy  # noqa: E402

# (what, file taken away, status, what standard error must hold)
CASES = [
    ("start-up, title, quit request", None, 0, r""),
    ("no font.ttf: fatal with the display open", "font.ttf", 1, r"Font error: .+\n"),
    ("no timeup.wav: fatal with the mixer open", "timeup.wav", 1,
     r"Mixer error loading timeup\.wav: .+\n"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--timeout", type=float, default=300.0)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)

    failures = 0
    for what, missing, status, stderr in CASES:
        work = scratch_copy(args.data)
        log = tempfile.NamedTemporaryFile(prefix="quandrix-valgrind-", suffix=".log",
                                          delete=False).name
        try:
            if missing:
                os.remove(os.path.join(work, missing))
            command = ["valgrind", "--error-exitcode=99", "--errors-for-leak-kinds=none",
                       f"--log-file={log}", binary]
            outcome = run_game(command, work, headless_env(), args.timeout)
            with open(log) as f:
                report = f.read()
        finally:
            shutil.rmtree(work)
            os.remove(log)
        summary = re.search(r"ERROR SUMMARY: (\d+) errors", report)
        problems = []
        if outcome.status is None:
            problems.append("hung")
        elif outcome.status == 99 or summary is None or summary.group(1) != "0":
            problems.append("memcheck reported errors")
        elif outcome.status != status:
            problems.append(f"status {outcome.status}, not {status}")
        if status == 0 and not outcome.terminated:
            problems.append("never reached the title screen")
        if not re.fullmatch(stderr, outcome.stderr):
            problems.append(f"standard error {outcome.stderr!r}")
        errors = summary.group(1) if summary else "?"
        print(f"{'ok  ' if not problems else 'FAIL'} {what}: status {outcome.status}, "
              f"{errors} memcheck errors")
        if problems:
            failures += 1
            print("     -> " + "; ".join(problems))
            print(report)
    print(f"valgrind: {len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
