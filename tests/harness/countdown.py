"""The countdown's pace against the clock, from the moments its read-out changed."""

import time

import numpy as np

from .screen import big_message, check, read_countdown

RESULT_MESSAGES = ("YOU FAIL IT!", "KICKTUSH!")


def runs(changes):
    """(time, value) read-outs split where a value is not one below the last: a lost
    ball or a new level starts the countdown again."""
    found, run = [], []
    for at, value in changes:
        if run and value != run[-1][1] - 1:
            found.append(run)
            run = []
        run.append((at, value))
    return found + [run] if run else found


def second(changes):
    """Clock seconds per countdown second, and the read-out changes it rests on.

    changes: (time in seconds, value) for each read-out when first seen. A run's first
    value was already there when the watching began (or came with the level, not with a
    second), so only the later ones are timed. The median of the slopes between every two
    changes of one run (each run has its own start): a picture shown late by a stall of
    the machine moves it less than a fitted line would let it."""
    slopes, used = [], 0
    for run in runs(changes):
        run = run[1:]
        used += len(run)
        for i, (ti, vi) in enumerate(run):
            slopes += [(tj - ti) / (vi - vj) for tj, vj in run[i + 1:]]
    return (float(np.median(slopes)) if slopes else None), used


def changes_used(changes):
    return sum(len(run) - 1 for run in runs(changes))


def go_on(driver, message, image):
    driver.press("Return")
    driver.wait_board()


def watch(driver, wanted, every=0.05, stuck=15, on_result=go_on):
    """(time, value) of the read-out's changes in a running level until `wanted` of them
    can be timed; within one try the read-out only goes down. A result screen is given
    to on_result(driver, message, picture), which by default takes it with Return: the
    countdown goes on in the next try or level."""
    assets = driver.assets
    changes = []
    changed = time.monotonic()
    new_try = True
    while changes_used(changes) < wanted:
        check(time.monotonic() - changed < stuck,
              f"the countdown stuck at {changes[-1][1] if changes else None} for {stuck} s")
        before = time.monotonic()
        image = driver.grab()
        seen_at = (before + time.monotonic()) / 2
        message = big_message(image, assets)
        if message in RESULT_MESSAGES:
            driver.keep(f"countdown-{message}", image)
            on_result(driver, message, image)
            changed, new_try = time.monotonic(), True
            continue
        check(message is None, f"{message} shown while the countdown was watched")
        value, _ = read_countdown(image, assets)
        if value is not None and (not changes or value != changes[-1][1]):
            check(new_try or value < changes[-1][1],
                  f"the countdown went from {changes[-1][1] if changes else None} to {value}")
            changes.append((seen_at, value))
            changed, new_try = time.monotonic(), False
        driver.pause(max(0.0, before + every - time.monotonic()))
    return changes
