#!/usr/bin/python3
"""The runner's exit statuses and closing lines, for each way a test can end."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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


if __name__ == "__main__":
    unittest.main()
