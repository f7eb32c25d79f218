"""How a check fails, apart from the picture reading so that the runner needs nothing
outside the standard library (packaging/check imports it before installing numpy)."""


class Failure(Exception):
    """A check about the game failed; may carry pictures that show how."""

    def __init__(self, message, images=()):
        super().__init__(message)
        self.images = list(images)


def check(condition, message):
    if not condition:
        raise Failure(message)
