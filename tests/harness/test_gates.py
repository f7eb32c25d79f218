#!/usr/bin/python3
"""The package's gates judged with stand-ins for the tools they run, put first on PATH:
packaging/autopkgtest and packaging/piuparts (the part that runs the tool and judges it,
which needs no root), and the package's own autopkgtest (debian/tests/play) with a game
that never shows its title. The real gates run in the label "packaging"."""

import importlib.machinery
import importlib.util
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.dirname(TESTS_DIR)
sys.path.insert(0, TESTS_DIR)
from harness.failure import Failure  # noqa: E402

NOBODY = 65534  # debian/tests/play wants a plain user; root runs it as nobody


def load(path):
    name = "gate_" + os.path.basename(path)
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


class StandIns(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quandrix-gates-")
        os.chmod(self.folder, 0o755)
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin)
        self.path = os.environ["PATH"]
        os.environ["PATH"] = self.bin + os.pathsep + self.path
        self.calls = os.path.join(self.folder, "calls")

    def tearDown(self):
        os.environ["PATH"] = self.path
        shutil.rmtree(self.folder, ignore_errors=True)

    def stand_in(self, name, body):
        """An executable NAME on PATH: records its arguments one a line, then runs body."""
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > {self.calls}\n' + textwrap.dedent(body))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)

    def called_with(self):
        with open(self.calls) as f:
            return f.read().splitlines()


class AutopkgtestTest(StandIns):
    def setUp(self):
        super().setUp()
        self.gate = load(os.path.join(SOURCE, "packaging", "autopkgtest"))
        self.out = os.path.join(self.folder, "out")

    def test_a_failing_run_fails_the_gate(self):
        # autopkgtest's own status for "a test failed", its summary saying which.
        self.stand_in("autopkgtest", f"""
            mkdir -p {self.out}; echo "play FAIL non-zero exit status 1" > {self.out}/summary
            exit 4
            """)
        with self.assertRaises(Failure, msg="a failing autopkgtest passed the gate") as caught:
            self.gate.run_autopkgtest("q.deb", "/tree", "qxauto1", self.out)
        self.assertEqual(str(caught.exception), "autopkgtest as qxauto1 ended with status 4")

    def test_a_passing_run_passes(self):
        # As a plain user, and as root (no --user), since a runner may start it either way.
        self.stand_in("autopkgtest", "exit 0\n")
        for user, options in (("qxauto1", ["--user=qxauto1"]), (None, [])):
            self.gate.run_autopkgtest("q.deb", "/tree", user, self.out)
            self.assertEqual(self.called_with(), [*options, f"--output-dir={self.out}",
                                                  os.path.abspath("q.deb"), "/tree/", "--", "null"])


class PiupartsTest(StandIns):
    """A stand-in piuparts on a package that leaves a broken symbolic link: it fails only
    when asked to fail on one, as piuparts does."""

    def setUp(self):
        super().setUp()
        self.gate = load(os.path.join(SOURCE, "packaging", "piuparts"))
        self.report = os.path.join(self.folder, "piuparts.log")

    def piuparts(self, status_otherwise=0):
        self.stand_in("piuparts", f"""
            for arg; do case $arg in --log-file=*) log=${{arg#--log-file=}} ;; esac; done
            echo "0m1.0s INFO: Broken symlinks: /usr/share/games/quandrix/font.ttf" > "$log"
            for arg; do
              if [ "$arg" = --fail-on-broken-symlinks ]; then
                echo "0m1.0s ERROR: FAIL: Broken symlinks" >> "$log"; exit 1
              fi
            done
            echo "0m2.0s INFO: PASS: All tests." >> "$log"
            exit {status_otherwise}
            """)

    def test_a_broken_link_fails_the_gate(self):
        self.piuparts()
        with self.assertRaises(Failure, msg="a package with a broken symbolic link passed "
                               "piuparts: --fail-on-broken-symlinks not asked for?") as caught:
            self.gate.run_piuparts(["q.deb"], "/base.tgz", self.report)
        self.assertIn("piuparts, status 1", str(caught.exception))
        self.assertIn("ERROR: FAIL: Broken symlinks", str(caught.exception))

    def test_a_failing_run_fails_the_gate(self):
        self.stand_in("piuparts", """
            for arg; do case $arg in --log-file=*) log=${arg#--log-file=} ;; esac; done
            echo "0m1.0s ERROR: FAIL: Package purging left files on system" > "$log"
            exit 1
            """)
        with self.assertRaises(Failure, msg="a failing piuparts passed the gate"):
            self.gate.run_piuparts(["q.deb"], "/base.tgz", self.report)

    def test_the_arguments(self):
        self.stand_in("piuparts", """
            for arg; do case $arg in --log-file=*) : > "${arg#--log-file=}" ;; esac; done
            """)
        self.gate.run_piuparts(["q.deb"], "/base.tgz", self.report)
        self.assertEqual(self.called_with()[:2], ["--basetgz=/base.tgz", "--keep-sources-list"])
        self.assertEqual(self.called_with()[-1], os.path.abspath("q.deb"))


class PlayTest(StandIns):
    def test_a_game_without_its_title_fails(self):
        # The launcher on PATH ends at once, having shown nothing.
        self.stand_in("quandrix", "exit 0\n")
        home = os.path.join(self.folder, "home")
        os.mkdir(home)
        env = dict(os.environ, AUTOPKGTEST_TMP=self.folder, HOME=home)
        as_user = {}
        if os.geteuid() == 0:
            os.chown(home, NOBODY, NOBODY)
            os.chown(self.folder, NOBODY, NOBODY)
            as_user = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
        result = subprocess.run(["debian/tests/play"], cwd=SOURCE, env=env, capture_output=True,
                                text=True, timeout=60, **as_user)
        said = result.stdout + result.stderr
        self.assertEqual(result.returncode, 1, f"debian/tests/play gave status "
                         f"{result.returncode} with a game that never showed its title: {said}")
        self.assertIn("FAILED: the game ended (status 0) while waiting for message QUANDRIX",
                      said)


if __name__ == "__main__":
    unittest.main()
