#!/usr/bin/python3
"""Prints a test file's table (`FILE --list`) with every import from outside the standard
library refused but the runner's own: CMake lists the tests this way at configure time,
where the package build has none of what the tests themselves import (python3-xlib).

Usage: list_tests.py FILE
"""

import importlib.abc
import os
import runpy
import sys

ALLOWED = {"harness", "harness.runner", "harness.failure"}


class Refuse(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path, target=None):
        if name.partition(".")[0] in sys.stdlib_module_names or name in ALLOWED:
            return None
        raise ImportError(f"{name} imported before the table was listed: --list must "
                          "need nothing but the runner")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    script = os.path.abspath(sys.argv[1])
    sys.argv = [script, "--list"]
    sys.path.insert(0, os.path.dirname(script))
    sys.meta_path.insert(0, Refuse())
    runpy.run_path(script, run_name="__main__")
    sys.exit(f"{script} --list listed nothing and did not exit")


if __name__ == "__main__":
    main()
