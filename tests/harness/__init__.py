"""Driving the game from a test, on any platform: each platform's driver (tests/drivers)
gives the calls of driver.py; the waits, the screenshot, leaving a level, the countdown's
fit (countdown.py) and the behaviour every platform shares (common.py) are written once
here, against that driver. screen.py reads the pictures; steering.py steers the ball;
runner.py runs a test (and tests/drivers/scenario.py an end-to-end one on it). The harness
imports nothing of the drivers: they build on it.
"""
