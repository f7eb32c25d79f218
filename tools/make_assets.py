#!/usr/bin/python3
"""Writes every data file the game loads: sprites, sound effects, music, font.

Usage: tools/make_assets.py [DIRECTORY]   (default: data/ beside tools/)

The output depends only on this code and the installed Debian packages, so a
second run writes the same bytes; the tests check the shipped data/ that way.
"""
import sys
from pathlib import Path

from assetgen import font, song, sounds, sprites

MUSIC_NAME = "REPBEAT.IT"


def main(argv):
    if len(argv) > 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = Path(argv[1]) if len(argv) == 2 else Path(__file__).resolve().parent.parent / "data"
    try:
        out.mkdir(parents=True, exist_ok=True)
        sprites.write_all(out)
        sounds.write_all(out)
        song.write(out / MUSIC_NAME)
        font.write_all(out)
    except (OSError, ValueError) as error:
        print(f"make_assets: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
