#!/usr/bin/python3
"""Writes every data file the game loads: sprites, sound effects, music, font.

With --icon, --icons or --contact-sheet alone it writes only those files: the
desktop icons and a proof sheet of the sprites, none of which the game loads.
Give a DIRECTORY as well to write the data files too.

The output depends only on this code and the installed Debian packages, so a
second run writes the same bytes; the tests check the shipped data/ that way.
"""
import argparse
import sys
from pathlib import Path

from assetgen import contact_sheet, font, icon, song, sounds, sprites

MUSIC_NAME = "REPBEAT.IT"
DEFAULT_DIR = Path(__file__).resolve().parent.parent / "data"


def _parser():
    parser = argparse.ArgumentParser(
        prog="tools/make_assets.py", allow_abbrev=False,
        description=__doc__.strip(), formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("directory", nargs="?", metavar="DIRECTORY",
                        help="where the data files go (default: data/ beside tools/)")
    parser.add_argument("--icon", metavar="FILE",
                        help="write the 64 x 64 desktop icon (PNG) to FILE")
    parser.add_argument("--icon-size", metavar="N", type=int, default=icon.DESIGN,
                        help="the size of --icon in pixels (default %(default)s; the web "
                             "app's are 192 and 512)")
    parser.add_argument("--icons", metavar="DIR",
                        help="write the desktop icon at every theme size to DIR/quandrix-N.png")
    parser.add_argument("--contact-sheet", metavar="FILE",
                        help="write a PNG of the sprites at 4x and in a mock corridor to FILE")
    return parser


def _parse(argv):
    parser = _parser()
    args = parser.parse_args(argv[1:])
    # argparse lets "-5" through as a name; a leading dash is almost surely a mistyped flag
    for value in (args.directory, args.icon, args.icons, args.contact_sheet):
        if value is not None and value.startswith("-"):
            parser.error(f"unrecognized argument: {value} (write ./{value} for a path)")
    return args


def write_data(out):
    out.mkdir(parents=True, exist_ok=True)
    sprites.write_all(out)
    sounds.write_all(out)
    song.write(out / MUSIC_NAME)
    font.write_all(out)


def main(argv):
    args = _parse(argv)
    extras = any(v is not None for v in (args.icon, args.icons, args.contact_sheet))
    try:
        if args.directory is not None or not extras:
            write_data(Path(args.directory) if args.directory is not None else DEFAULT_DIR)
        if args.icon is not None:
            icon.write(Path(args.icon), args.icon_size)
        if args.icons is not None:
            icon.write_set(Path(args.icons))
        if args.contact_sheet is not None:
            contact_sheet.write(Path(args.contact_sheet))
    except (OSError, ValueError) as error:
        print(f"make_assets: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
