"""One runner for the platform tests (end to end, desktop, browser): the test named on the
command line run under its time bound, its artifacts folder made fresh, SIGTERM and
SIGINT ending it as a failure that still cleans up, and one closing line with its exit
status: 0 passed, 1 failed, 77 skipped (CTest's SKIP_RETURN_CODE), which always says why.

A test file gives main() its tests as {name: (function, time bound in seconds)}; the
function takes the parsed arguments, raises screen.Failure to fail and Skip when this
machine cannot run it.
"""

import argparse
import os
import shutil
import signal
import subprocess
import time
import traceback

from .failure import Failure

PASSED, FAILED, SKIPPED = 0, 1, 77


class Skip(Exception):
    """The test cannot run on this machine (not root, a tool missing): say which."""


class TimeBound(Exception):
    pass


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


def main(doc, tests, add_arguments=None, artifacts_name=None):
    """Parses the command line (the test's name, --artifacts and what add_arguments(parser)
    adds), gives the test args.artifacts, a fresh folder of its own under the one given
    (named by artifacts_name(args), the test's name unless said), and runs it."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("test", choices=sorted(tests))
    parser.add_argument("--artifacts", required=True, help="where a test leaves its pictures")
    parser.add_argument("--time-bound", type=float,
                        help="seconds, in place of the test's own (under CTest's timeout, so "
                        "the test cleans up before CTest kills it)")
    if add_arguments:
        add_arguments(parser)
    args = parser.parse_args()
    function, time_bound = tests[args.test]
    time_bound = args.time_bound or time_bound
    folder = artifacts_name(args) if artifacts_name else args.test
    args.artifacts = os.path.join(os.path.abspath(args.artifacts), folder)

    def body():
        fresh_folder(args.artifacts)
        function(args)
    return run(folder or args.test, body, time_bound)
