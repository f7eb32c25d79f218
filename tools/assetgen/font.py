"""The game's font: DejaVu Sans Condensed, copied with its licence.

Condensed because the level read-out must fit a 91-pixel column at 16 points;
the regular width is too wide there from four-digit levels on.
"""
import shutil
from pathlib import Path

SOURCE = Path("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf")
LICENCE = Path("/usr/share/doc/fonts-dejavu-extra/copyright")
PACKAGE = "fonts-dejavu-extra"

FONT_NAME = "font.ttf"
LICENCE_NAME = "font-licence.txt"


def write_all(directory):
    for source in (SOURCE, LICENCE):
        if not source.is_file():
            raise FileNotFoundError(f"{source} is missing: install the Debian package {PACKAGE}")
    shutil.copyfile(SOURCE, directory / FONT_NAME)
    shutil.copyfile(LICENCE, directory / LICENCE_NAME)
