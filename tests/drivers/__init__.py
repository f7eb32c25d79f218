"""What starts each platform the game runs on and gives the harness (tests/harness) its
calls: Xvfb and the built game (xvfb.py), the desktop session (session.py) and the
installed game on it (installed.py), the installed launcher (launcher.py), the page in
each browser engine (page.py over devtools.py, bidi.py and webdriver.py), and the package
itself (package.py). processes.py starts and ends what they run; scenario.py is an
end-to-end scenario's bookkeeping around xvfb.py's X server and game.
"""
