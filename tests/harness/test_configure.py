#!/usr/bin/python3
"""The configure check of the top CMakeLists.txt: a copy of the tree (what configuring
the game alone reads) configured whole, and with one asset of src/assets.txt missing
from data/, which must fail naming it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tests"))
from harness.screen import asset_list  # noqa: E402


class ConfigureTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quandrix-configure-")
        self.tree = os.path.join(self.folder, "tree")
        os.mkdir(self.tree)
        for name in ("CMakeLists.txt", "LICENSE"):
            shutil.copy(os.path.join(SOURCE, name), self.tree)
        for name in ("src", "data", "packaging"):
            shutil.copytree(os.path.join(SOURCE, name), os.path.join(self.tree, name))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def configure(self):
        build = tempfile.mkdtemp(dir=self.folder)
        return subprocess.run(["cmake", "-S", self.tree, "-B", build, "-DQUANDRIX_TESTS=OFF"],
                              capture_output=True, text=True, timeout=120)

    def test_each_listed_asset_is_there(self):
        whole = self.configure()
        self.assertEqual(whole.returncode, 0, f"the whole tree did not configure: {whole.stderr}")
        for name in (asset_list()[0], "tick.wav"):
            with self.subTest(name):
                path = os.path.join(self.tree, "data", name)
                os.rename(path, path + ".away")
                try:
                    result = self.configure()
                finally:
                    os.rename(path + ".away", path)
                self.assertNotEqual(result.returncode, 0,
                                    f"configuring with data/{name} missing passed")
                self.assertIn(f"src/assets.txt names {name}, which data/ does not hold",
                              " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
