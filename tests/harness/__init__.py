"""Driving the game from a test, on any platform: Xvfb (xvfb.py), the desktop session
(tests/desktop/play.py) and the page (tests/web/browser_tests.py) each give a driver
(driver.py); the waits, the screenshot, leaving a level, the countdown's fit
(countdown.py) and the behaviour every platform shares (common.py) are written once
here, against that driver. screen.py reads the pictures; steering.py steers the ball.
"""
