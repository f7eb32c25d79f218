"""Keys pressed as a person presses them: down, held a while, up."""

import time

# What a person's key press lasts, from key-down to key-up: seven frames of the game.
HOLD = 0.12


def hold(keydown, keyup, key, seconds=HOLD, pause=time.sleep):
    """A key held for `seconds` through the platform's own key-down and key-up."""
    keydown(key)
    try:
        pause(seconds)
    finally:
        keyup(key)
