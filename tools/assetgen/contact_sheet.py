"""A proof sheet of the sprites for judging the art; the game never loads it.

The top row shows each sprite at 4x on the screen's background colour. Below
it a small corridor is composited the way the game draws a frame (floor and
walls, then the pieces with the key colour left out), once at 1x, as a player
sees it, and once enlarged.
"""
import numpy as np
from PIL import Image, ImageDraw, ImageFont

from . import font, sprites

BACKGROUND = (0, 255, 192)
INK = (0, 70, 52)
ZOOM = 4
MOCK_ZOOM = 3
MARGIN = 16
GAP = 12
CELL = sprites.SIZE

# W wall, . floor; the pieces are placed in pixels below
CORRIDOR = (
    "WWWWWWWWWWWW",
    "W..........W",
    "W.WW.WWW.W.W",
    "W....W.....W",
    "WWWWWWWWWWWW",
)
# sprite name, centre x, centre y, in cells; pieces sit between cells while moving
PIECES = (
    ("robot.png", 9.5, 1.5),
    ("robot.png", 7.0, 3.5),
    ("discus-h.png", 4.9, 1.5),
    ("discus-v.png", 1.5, 2.7),
    ("ball.png", 1.5, 1.5),
)


def _over(target, sprite, left, top):
    """Blit like the game: every pixel but the key colour replaces what is there."""
    drawn = ~np.all(sprite == sprites.KEY, axis=-1)
    h, w = sprite.shape[:2]
    region = target[top:top + h, left:left + w]
    region[drawn] = sprite[drawn]


def _on_background(sprite):
    out = np.broadcast_to(np.array(BACKGROUND, dtype=np.uint8), sprite.shape).copy()
    _over(out, sprite, 0, 0)
    return out


def corridor(pixels):
    rows, cols = len(CORRIDOR), len(CORRIDOR[0])
    board = np.zeros((rows * CELL, cols * CELL, 3), dtype=np.uint8)
    for r, line in enumerate(CORRIDOR):
        for c, mark in enumerate(line):
            tile = pixels["wall.png" if mark == "W" else "floor.png"]
            board[r * CELL:(r + 1) * CELL, c * CELL:(c + 1) * CELL] = tile
    for name, cx, cy in PIECES:
        _over(board, pixels[name], round(cx * CELL) - CELL // 2, round(cy * CELL) - CELL // 2)
    return board


def _enlarge(pixels, factor):
    return Image.fromarray(pixels, "RGB").resize(
        (pixels.shape[1] * factor, pixels.shape[0] * factor), Image.NEAREST)


def write(path):
    pixels = sprites.images()
    label_font = ImageFont.truetype(str(font.SOURCE), 13)
    big = CELL * ZOOM
    slot = big + GAP
    board = corridor(pixels)
    mock_w, mock_h = board.shape[1], board.shape[0]

    width = max(MARGIN * 2 + slot * len(pixels) - GAP,
                MARGIN * 2 + mock_w + GAP + mock_w * MOCK_ZOOM)
    label_h = 20
    top_row = MARGIN + big + 4 + label_h
    height = top_row + GAP + label_h + mock_h * MOCK_ZOOM + MARGIN

    sheet = Image.new("RGB", (width, height), BACKGROUND)
    draw = ImageDraw.Draw(sheet)
    for i, (name, sprite) in enumerate(pixels.items()):
        x = MARGIN + i * slot
        sheet.paste(_enlarge(_on_background(sprite), ZOOM), (x, MARGIN))
        text_w = draw.textlength(name, font=label_font)
        draw.text((x + (big - text_w) / 2, MARGIN + big + 4), name, fill=INK, font=label_font)

    y = top_row + GAP
    draw.text((MARGIN, y), "in play, 1x", fill=INK, font=label_font)
    zoom_x = MARGIN + mock_w + GAP
    draw.text((zoom_x, y), f"in play, {MOCK_ZOOM}x", fill=INK, font=label_font)
    sheet.paste(Image.fromarray(board, "RGB"), (MARGIN, y + label_h))
    sheet.paste(_enlarge(board, MOCK_ZOOM), (zoom_x, y + label_h))
    path.parent.mkdir(parents=True, exist_ok=True)
    sheet.save(path, "PNG")
