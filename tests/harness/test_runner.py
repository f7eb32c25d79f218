#!/usr/bin/python3
"""The runner's exit statuses and closing lines, for each way a test can end: run() in
this process, and main() in a test file of its own, stopped by a signal or its bound; and
the tables' listing, which CMake registers."""

import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS_DIR)
from harness import runner  # noqa: E402
from harness.failure import Failure  # noqa: E402


def raising(error):
    def body():
        raise error
    return body


class RunnerTest(unittest.TestCase):
    def test_each_ending(self):
        cases = [
            ("passes", lambda: None, 0, "t: passed in"),
            ("fails", raising(Failure("the title did not come")), 1,
             "t: FAILED: the title did not come"),
            ("skips", raising(runner.Skip("needs root")), 77, "t skipped: needs root"),
            ("skips without a reason", raising(runner.Skip(" ")), 1,
             "t: FAILED: skipped with no reason given"),
            ("exits 77 itself", lambda: sys.exit(77), 1, "t: FAILED: it exited with 77"),
            ("a command fails", lambda: subprocess.run(["false"], check=True), 1,
             "t: FAILED: Command '['false']' returned non-zero exit status 1."),
            ("the harness breaks", raising(KeyError("x")), 1,
             "t: ERROR in the harness: KeyError('x')"),
            ("runs out of time", lambda: time.sleep(5), 1,
             "t: FAILED: time bound of 1 s exceeded"),
        ]
        for what, body, status, line in cases:
            with self.subTest(what):
                lines, ended = [], []
                got = runner.run("t", body, 1, lines.append, ended.append)
                self.assertEqual(got, status)
                self.assertEqual(len(lines), 1)
                self.assertTrue(lines[0].startswith(line), lines[0])
                self.assertEqual(len(ended), 1, "the clean-up runs once, whatever happens")
                self.assertEqual(ended[0] is None, status != 1)


# A test file as the platform tests are written, its tests standing in for theirs. "stays"
# waits past its own bound of 60 s, its clean-up (the finally of a test's own) logged.
TEST_FILE = """
import os, sys, time
sys.path.insert(0, {tests!r})
from harness import runner
from harness.failure import Failure

TESTS = runner.table("t.", "harness", {{
    "passes": ("passes", 60), "fails": ("fails", 60), "skips": ("skips", 60),
    "stays": ("stays", 60, "RUN_SERIAL")}})
if __name__ == "__main__":
    runner.answer_list(TESTS)


def passes(args):
    pass


def fails(args):
    raise Failure("the title did not come")


def skips(args):
    raise runner.Skip("needs root")


def stays(args):
    try:
        open(os.path.join(args.artifacts, "..", "started"), "w").close()
        time.sleep(30)
    finally:
        with open(os.path.join(args.artifacts, "..", "cleaned"), "a") as f:
            f.write("cleaned\\n")


sys.exit(runner.main("A stand-in test file.", TESTS, globals()))
"""


class MainTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quandrix-runner-")
        self.script = os.path.join(self.folder, "stand_in.py")
        with open(self.script, "w") as f:
            f.write(TEST_FILE.format(tests=TESTS_DIR))

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.folder])

    def start(self, *args):
        return subprocess.Popen([sys.executable, self.script, *args, "--artifacts",
                                 os.path.join(self.folder, "artifacts")],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def ended(self, process, within=10, why="the test"):
        try:
            output, _ = process.communicate(timeout=within)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            self.fail(f"{why} was still running after {within} s")
        return process.returncode, (output.strip().splitlines() or ["(no output)"])[-1]

    def cleaned(self):
        path = os.path.join(self.folder, "artifacts", "cleaned")
        return open(path).read().split() if os.path.exists(path) else []

    def test_status_of_each_ending(self):
        for test, status, line in [("passes", 0, "passes: passed in"),
                                   ("fails", 1, "fails: FAILED: the title did not come"),
                                   ("skips", 77, "skips skipped: needs root")]:
            with self.subTest(test):
                got, last = self.ended(self.start(test))
                self.assertEqual(got, status, f"{test}: runner.main gave status {got}, not "
                                 f"{status}; its closing line: {last!r}")
                self.assertTrue(last.startswith(line), last)

    def test_signal_fails_and_cleans_up_once(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(signum).name):
                started = os.path.join(self.folder, "artifacts", "started")
                for name in ("started", "cleaned"):  # from the signal before
                    if os.path.exists(os.path.join(self.folder, "artifacts", name)):
                        os.remove(os.path.join(self.folder, "artifacts", name))
                process = self.start("stays")
                deadline = time.monotonic() + 10
                while not os.path.exists(started) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertTrue(os.path.exists(started), "the test never started")
                process.send_signal(signum)
                status, last = self.ended(process)
                self.assertEqual(status, 1, f"{signal.Signals(signum).name} ended the test "
                                 f"with status {status}, not 1 (not caught?); last line {last!r}")
                self.assertEqual(last, f"stays: FAILED: stopped by signal {signum}")
                self.assertEqual(self.cleaned(), ["cleaned"],
                                 "the test's clean-up did not run exactly once")

    def test_time_bound_given_wins(self):
        started = time.monotonic()
        status, last = self.ended(self.start("stays", "--time-bound", "1"), within=10,
                                  why="a test under --time-bound 1 whose own bound is 60 s")
        self.assertEqual((status, last), (1, "stays: FAILED: time bound of 1.0 s exceeded"),
                         "--time-bound 1 did not stop a test whose own bound is 60 s")
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(self.cleaned(), ["cleaned"])

    def test_list(self):
        result = subprocess.run([sys.executable, self.script, "--list"], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "t.passes\t60\tharness\t\tpasses", "t.fails\t60\tharness\t\tfails",
            "t.skips\t60\tharness\t\tskips", "t.stays\t60\tharness\tRUN_SERIAL TRUE\tstays"])


class ListingTest(unittest.TestCase):
    """tests/harness/list_tests.py, as CMake lists the tables at configure time."""

    def list(self, script):
        return subprocess.run([sys.executable, os.path.join(TESTS_DIR, "harness", "list_tests.py"),
                               script], capture_output=True, text=True)

    def test_refuses_what_the_tests_import(self):
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "heavy.py")
            with open(script, "w") as f:
                f.write(textwrap.dedent(f"""
                    import sys
                    sys.path.insert(0, {TESTS_DIR!r})
                    from harness import runner
                    import numpy
                    TESTS = runner.table("t.", "harness", {{"a": ("a", 1)}})
                    runner.answer_list(TESTS)
                    """))
            result = self.list(script)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("numpy imported before the table was listed", result.stderr)

    def test_every_table_lists_with_the_runner_alone(self):
        """What CMake reads from each test file that has a table (the package build has
        no python3-xlib, the browser tests' drivers no place there)."""
        scripts = subprocess.run(
            ["grep", "-rlE", "--include=*.py", "--exclude-dir=harness",
             r"^    runner\.answer_list\(", TESTS_DIR],
            capture_output=True, text=True).stdout.split()
        self.assertTrue(scripts)
        for script in scripts:
            with self.subTest(os.path.relpath(script, TESTS_DIR)):
                result = self.list(script)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                self.assertTrue(lines, "no test listed")
                for line in lines:
                    name, bound, label, _, args = line.split("\t")
                    self.assertTrue(name and label and args and int(bound) > 0, line)
                # And each function the table names is there, once the file has imported
                # all it needs.
                found = subprocess.run([sys.executable, "-c", textwrap.dedent(f"""
                    import runpy, sys
                    sys.path[:0] = [{os.path.dirname(script)!r}, {TESTS_DIR!r}]
                    from harness import runner
                    space = runpy.run_path({script!r})
                    for test in space["TESTS" if "TESTS" in space else "SCENARIOS"].values():
                        runner.function_of(test, space)
                    """)], capture_output=True, text=True)
                self.assertEqual(found.returncode, 0, found.stderr)


if __name__ == "__main__":
    unittest.main()
