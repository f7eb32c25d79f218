"""One runner for the platform tests (end to end, desktop, browser): the test named on the
command line run under its time bound, its artifacts folder made fresh, SIGTERM and
SIGINT ending it as a failure that still cleans up, and one closing line with its exit
status: 0 passed, 1 failed, 77 skipped (CTest's SKIP_RETURN_CODE), which always says why.

A test file's table, made by table() near its top before it imports what only its tests
need, is the one list of its tests: `--list` prints it (list_tests), and CMake registers
what it prints (tests/harness/listed_tests.cmake). main() runs the test named. A test's function
takes the parsed arguments, raises screen.Failure to fail and Skip when this machine
cannot run it.
"""

import argparse
import importlib
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback
from typing import NamedTuple

from .failure import Failure

PASSED, FAILED, SKIPPED = 0, 1, 77


class Skip(Exception):
    """The test cannot run on this machine (not root, a tool missing): say which."""


class TimeBound(Exception):
    pass


class Test(NamedTuple):
    """One test of a table. function: its name in the test file, or module.name in a module
    beside it, looked up only when it runs. runs: (CTest name, the arguments that pick it,
    CTest properties such as RUN_SERIAL for one timed against the wall clock) for each
    time CTest runs it (a page test in each engine)."""
    function: str
    time_bound: int
    label: str
    runs: tuple


def table(prefix, label, entries, properties=()):
    """{name: Test} from {name: (function, time bound[, CTest property...])}: each run once
    as the CTest prefix + name, with the label and the properties given for all of them."""
    return {name: Test(function, time_bound, label,
                       ((prefix + name, (name,), tuple(properties) + tuple(own)),))
            for name, (function, time_bound, *own) in entries.items()}


def list_tests(tests):
    """For CMake, a line each run: CTest name, time bound, label, properties (PROPERTY
    VALUE ..., a lone name meaning TRUE) and the test's arguments, separated by tabs."""
    for test in tests.values():
        for name, args, properties in test.runs:
            properties = " ".join(p if " " in p else f"{p} TRUE" for p in properties)
            print("\t".join([name, str(test.time_bound), test.label, properties, " ".join(args)]))


def answer_list(tests):
    """`--list` answered from the table alone, before the test file imports the rest."""
    if sys.argv[1:] == ["--list"]:
        list_tests(tests)
        sys.exit(0)


def function_of(test, namespace):
    module, _, name = test.function.rpartition(".")
    found = importlib.import_module(module) if module else namespace
    return getattr(found, name) if module else found[name]


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run(name, body, time_bound, log=print, cleanup=None):
    """body() under the time bound; returns the exit status after its one closing line.
    cleanup(error) runs whatever happens, error being what failed the test or None."""
    def on_alarm(signum, frame):
        raise TimeBound(f"time bound of {time_bound} s exceeded")

    def on_signal(signum, frame):
        raise TimeBound(f"stopped by signal {signum}")

    started = time.monotonic()
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    signal.alarm(int(time_bound))
    failed, status, error = None, PASSED, None
    try:
        body()
    except Skip as skip:
        reason = str(skip).strip()
        failed, status, error = (f"{name} skipped: {reason}", SKIPPED, None) if reason else (
            f"{name}: FAILED: skipped with no reason given", FAILED, skip)
    except (Failure, TimeBound, subprocess.SubprocessError) as caught:  # a command it ran, too
        failed, status, error = f"{name}: FAILED: {caught}", FAILED, caught
    except SystemExit as caught:  # its own exit status would pass for a skip with no reason
        failed, status, error = (f"{name}: FAILED: it exited with {caught.code!r} instead of "
                                 "passing, failing or skipping with a reason", FAILED, caught)
    except Exception as caught:  # a fault of the harness itself still has to clean up
        traceback.print_exc()
        failed, status, error = f"{name}: ERROR in the harness: {caught!r}", FAILED, caught
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        if cleanup:
            cleanup(error)
    log(failed or f"{name}: passed in {time.monotonic() - started:.1f} s")
    return status


def main(doc, tests, namespace, add_arguments=None, artifacts_name=None, wrap=None):
    """Parses the command line (the test's name, --artifacts and what add_arguments(parser)
    adds), gives the test args.artifacts, a fresh folder of its own under the one given
    (named by artifacts_name(args), the test's name unless said), and runs its function,
    found in namespace (the test file's globals()) and passed through wrap if given."""
    answer_list(tests)
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("test", choices=sorted(tests))
    parser.add_argument("--artifacts", required=True, help="where a test leaves its pictures")
    parser.add_argument("--time-bound", type=float,
                        help="seconds, in place of the test's own")
    parser.add_argument("--list", action="store_true",
                        help="each test's CTest name, time bound, label, properties and arguments")
    if add_arguments:
        add_arguments(parser)
    args = parser.parse_args()
    test = tests[args.test]
    function = function_of(test, namespace)
    function = wrap(function) if wrap else function
    time_bound = args.time_bound or test.time_bound
    folder = artifacts_name(args) if artifacts_name else args.test
    args.artifacts = os.path.join(os.path.abspath(args.artifacts), folder)

    def body():
        fresh_folder(args.artifacts)
        function(args)
    return run(folder or args.test, body, time_bound)
