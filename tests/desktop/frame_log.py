"""What frame_count.so, preloaded into the installed game, tells of its thread: when it
drew, presented and polled, and where it was silent."""

import json
import os
import time

from harness.screen import check


class Frames:
    """What frame_count.so, preloaded into the game, writes about its SDL calls (times in
    seconds of time.monotonic()); see tests/desktop/frame_count.cpp."""

    def __init__(self, desk, preload):
        self.preload = preload
        self.path = os.path.join(desk.home, "frames.json")

    def env(self):
        return {"LD_PRELOAD": self.preload, "QUANDRIX_FRAME_FILE": self.path}

    def read(self):
        deadline = time.monotonic() + 5
        while True:
            try:
                with open(self.path) as f:
                    figures = json.load(f)
                break
            except (OSError, ValueError):
                check(time.monotonic() < deadline, f"no figures from frame_count.so in {self.path}")
                time.sleep(0.05)
        for key in ("now", "last_frame", "longest_silence", "longest_present", "longest_start",
                    "level_us", "poll_us", "poll_ran_us", "poll_blocked_us"):
            figures[key] = figures[key] / 1e6
        for key in ("silences", "presents"):
            figures[key] = [(start / 1e6, length / 1e6, where)
                            for start, length, where in figures[key]]
        return figures

    def fresh(self, since):
        """The figures as written after the moment `since`."""
        while True:
            figures = self.read()
            if figures["now"] > since:
                return figures
            time.sleep(0.03)

    def frame_after(self, since, messages, timeout=10):
        """The figures once a level frame has been drawn after `since`; None when a message
        screen came instead (the count of them is no longer `messages`)."""
        deadline = time.monotonic() + timeout
        while True:
            figures = self.fresh(since)
            if figures["messages"] != messages:
                return None
            if figures["last_frame"] > since:
                return figures
            check(time.monotonic() < deadline, f"no frame drawn within {timeout} s")
            time.sleep(0.03)


def longest_in(spans, start, end):
    """The longest of the logged spans that overlaps [start, end], in seconds."""
    return max([length for s, length, _ in spans if s < end and s + length > start],
               default=0.0)


def spans_in(spans, start, end):
    return [span for span in spans if span[0] < end and span[0] + span[1] > start]


def longest_spans(spans, count=3):
    """The longest logged spans, as text: length and the call the thread was in."""
    return ", ".join(f"{length * 1000:.0f} ms {where}"
                     for _, length, where in sorted(spans, key=lambda s: -s[1])[:count]) or "none"
