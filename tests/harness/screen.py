"""Reading the game's pictures: what its screen and files hold, and what a grab shows.

The geometry, colours and assets the game draws with; its assets laid out as the game
draws them (sprites over tiles, text glyph by glyph); and readers that take a picture of
the screen apart: big messages, side-column texts, the board and its pieces, the lives
panel. Nothing here starts a process or talks to an X server.
"""

import os
import re

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from .failure import Failure, check  # noqa: F401  (the checks every test file reads from here)

SCREEN_W, SCREEN_H = 640, 480
BOARD_LEFT, BOARD_TOP = 92, 12
CELL = 24
BOARD_CELLS = 19
BOARD_PIXELS = CELL * BOARD_CELLS
LEFT_COLUMN_X, RIGHT_COLUMN_X, COLUMN_W = 0, 548, 92
HUD_Y = 24
LIVES_X, LIVES_Y = 558, 48

BACKGROUND = (0, 255, 192)
TEXT_COLOUR = (0, 168, 224)
TRANSPARENT = (252, 252, 252)

ASSET_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                          "assets.txt")


def asset_list(path=ASSET_LIST):
    """The game's asset files in the order it loads them (src/assets.txt)."""
    with open(path) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


ASSETS = asset_list()
SPRITES = [name for name in ASSETS if name.endswith(".png")]
(FONT,) = [name for name in ASSETS if name.endswith(".ttf")]
(MUSIC,) = [name for name in ASSETS if name.endswith(".IT")]
EFFECTS = [name for name in ASSETS if name.endswith(".wav")]  # by sound id

BIG_POINTS, SMALL_POINTS = 48, 16
BIG_MESSAGES = ["QUANDRIX", "PAUSED", "YOU FAIL IT!", "KICKTUSH!"]

# Directions as the game numbers them, with their board steps.
UP, LEFT, DOWN, RIGHT = 0, 1, 2, 3
STEP = {UP: (0, -1), LEFT: (-1, 0), DOWN: (0, 1), RIGHT: (1, 0)}
DIRECTION_NAMES = {UP: "up", LEFT: "left", DOWN: "down", RIGHT: "right"}
ARROW_KEYS = {UP: "Up", LEFT: "Left", DOWN: "Down", RIGHT: "Right"}


# What every check raises, here and in the rest of the harness.
# ---------------------------------------------------------------------------------
# What the game's files and maps say a picture must hold.


class Assets:
    def __init__(self, data_dir, source_dir):
        self.data_dir = data_dir
        self.source_dir = source_dir
        self._tiles = {}
        self._fonts = {}
        self._texts = {}
        self._maps = None

    def tile(self, name):
        if name not in self._tiles:
            with Image.open(os.path.join(self.data_dir, name)) as image:
                self._tiles[name] = np.asarray(image.convert("RGB")).copy()
        return self._tiles[name]

    def over(self, sprite, base):
        """A transparent sprite drawn over a tile, as the game's colour-keyed blit does."""
        top = self.tile(sprite)
        under = self.tile(base) if isinstance(base, str) else base
        see_through = np.all(top == TRANSPARENT, axis=2)
        return np.where(see_through[:, :, None], under, top)

    def opaque(self, sprite):
        return ~np.all(self.tile(sprite) == TRANSPARENT, axis=2)

    def font(self, points):
        if points not in self._fonts:
            self._fonts[points] = ImageFont.truetype(os.path.join(self.data_dir, FONT), points)
        return self._fonts[points]

    def text_alpha(self, text, points):
        """Coverage of the text's ink, 0..1, cropped to the ink."""
        return self.text_layout(text, points)["alpha"]

    def text_layout(self, text, points):
        """The text laid out as the game's text library does it: glyph by glyph on
        whole-pixel advances and kerning. Gives the cropped coverage ("alpha"), the
        advance width the game centres ("width"), the height of the font's line
        ("height"), and the boxes of the ink ("ink") and of the fully covered pixels
        ("solid"), inclusive, relative to the left end of the line and its top."""
        if (text, points) not in self._texts:
            font = self.font(points)
            canvas = Image.new("L", (points * (len(text) + 2), points * 3), 0)
            draw = ImageDraw.Draw(canvas)
            x = points
            for index, char in enumerate(text):
                draw.text((x, points), char, font=font, fill=255)
                x += round(font.getlength(char))
                if index + 1 < len(text):
                    pair = text[index:index + 2]
                    x += round(font.getlength(pair) - font.getlength(pair[0])
                               - font.getlength(pair[1]))
            alpha = np.asarray(canvas).astype(float) / 255.0
            ascent, descent = font.getmetrics()

            def relative(box):
                x0, y0, x1, y1 = box
                return x0 - points, y0 - points, x1 - points, y1 - points

            self._texts[(text, points)] = {
                "alpha": crop_to_ink(alpha, alpha > 0.02),
                "width": x - points,
                "height": ascent + descent,
                "ink": relative(ink_box(alpha > 0.02)),
                "solid": relative(ink_box(alpha > 0.999)),
            }
        return self._texts[(text, points)]

    def centred_box(self, text, points, kind="ink"):
        """Where a big message's ink lies on the 640x480 screen."""
        layout = self.text_layout(text, points)
        left = SCREEN_W // 2 - layout["width"] // 2
        top = SCREEN_H // 2 - layout["height"] // 2
        x0, y0, x1, y1 = layout[kind]
        return x0 + left, y0 + top, x1 + left, y1 + top

    def column_box(self, text, column_x):
        """Where a side-column read-out's ink lies."""
        layout = self.text_layout(text, SMALL_POINTS)
        left = column_x + (COLUMN_W - layout["width"]) // 2
        x0, y0, x1, y1 = layout["ink"]
        return x0 + left, y0 + HUD_Y, x1 + left, y1 + HUD_Y

    def maps(self):
        """The ten built-in maps, each a list of 19 rows of 19 characters."""
        if self._maps is None:
            path = os.path.join(self.source_dir, "src", "game", "level_maps.cpp")
            with open(path, encoding="utf-8") as f:
                source = f.read()
            source = re.sub(r"//[^\n]*", "", source)
            body = source[source.index("level_maps"):]
            text = "".join(re.findall(r'"([^"\\]*)"', body))
            check(len(text) == 3610 and set(text) <= set(".#$*12345"),
                  f"level_maps in {path}: {len(text)} characters, expected 3610 of the legend")
            self._maps = [[text[361 * m + 19 * r: 361 * m + 19 * r + 19] for r in range(19)]
                          for m in range(10)]
        return self._maps


def crop_to_ink(values, ink):
    rows = np.nonzero(ink.any(axis=1))[0]
    cols = np.nonzero(ink.any(axis=0))[0]
    if len(rows) == 0:
        return values[:0, :0]
    return values[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1]


def ink_box(mask):
    """(x0, y0, x1, y1) of the true pixels, inclusive, or None."""
    rows = np.nonzero(mask.any(axis=1))[0]
    cols = np.nonzero(mask.any(axis=0))[0]
    if len(rows) == 0:
        return None
    return cols[0], rows[0], cols[-1], rows[-1]


def is_colour(image, colour):
    return np.all(image == np.array(colour, np.uint8), axis=2)


def text_blend_error(image):
    """How far each pixel lies from the blend of the text colour over the background."""
    pixels = image.astype(float)
    alpha = (BACKGROUND[1] - pixels[:, :, 1]) / (BACKGROUND[1] - TEXT_COLOUR[1])
    expected = np.array(BACKGROUND, float) + alpha[:, :, None] * (
        np.array(TEXT_COLOUR, float) - np.array(BACKGROUND, float))
    return np.abs(expected - pixels).max(axis=2), np.clip(alpha, 0.0, 1.0)


# --- big centred messages, drawn over whatever the screen showed

def big_message(image, assets):
    """Which of the game's big messages stands in the middle band, or None.

    Only the fully covered pixels of the letters carry the exact text colour, and no
    sprite or tile holds that colour, so they can be told from any picture beneath.
    """
    solid = is_colour(image[SCREEN_H // 2 - 60:SCREEN_H // 2 + 60], TEXT_COLOUR)
    if solid.sum() < 100:
        return None
    found = crop_to_ink(solid, solid)
    best, best_score = None, 0.0
    for text in BIG_MESSAGES:
        expected = assets.text_alpha(text, BIG_POINTS) > 0.999
        expected = crop_to_ink(expected, expected)
        if max(abs(a - b) for a, b in zip(expected.shape, found.shape)) > 2:
            continue
        h = min(expected.shape[0], found.shape[0])
        w = min(expected.shape[1], found.shape[1])
        a, b = expected[:h, :w], found[:h, :w]
        score = (a & b).sum() / max((a | b).sum(), 1)
        if score > best_score:
            best, best_score = text, score
    return best if best_score >= 0.8 else None


def big_message_box(image):
    """Inclusive ink box of the exactly text-coloured pixels in the middle band."""
    top = SCREEN_H // 2 - 60
    box = ink_box(is_colour(image[top:SCREEN_H // 2 + 60], TEXT_COLOUR))
    if box is None:
        return None
    x0, y0, x1, y1 = box
    return x0, y0 + top, x1, y1 + top


# --- texts drawn on the plain background

def read_text(image, area, points, candidates, assets):
    """Reads the text in an area of plain background against candidate texts.

    Returns (text, ink box in screen pixels); text is None when no candidate matches,
    box is None when the area holds no ink. The letters are blended over the plain
    background, so their coverage can be read back from the pixels and set against the
    font's own rendering of each candidate.
    """
    x0, y0, x1, y1 = area
    region = image[y0:y1, x0:x1]
    error, alpha = text_blend_error(region)
    ink = alpha > 0.02
    box = ink_box(ink)
    if box is None:
        return None, None
    check(error[ink].max() <= 8,
          f"pixels in {area} that are neither background nor text colour over it")
    seen = crop_to_ink(alpha, ink)
    best, best_score = None, 1.0
    for text in candidates:
        expected = assets.text_alpha(text, points)
        if expected.shape != seen.shape:
            continue
        score = np.abs(expected - seen).mean()
        if score < best_score:
            best, best_score = text, score
    bx0, by0, bx1, by1 = box
    return (best if best_score < 0.06 else None), (bx0 + x0, by0 + y0, bx1 + x0, by1 + y0)


def read_hud(image, column_x, candidates, assets, bottom=HUD_Y + 23):
    return read_text(image, (column_x, HUD_Y, column_x + COLUMN_W, bottom), SMALL_POINTS,
                     candidates, assets)


LEVEL_TEXTS = [f"LEVEL {n}" for n in range(1, 21)]
COUNTDOWN_TEXTS = [str(n) for n in range(0, 61)]


def read_countdown(image, assets):
    text, box = read_hud(image, RIGHT_COLUMN_X, COUNTDOWN_TEXTS, assets, bottom=LIVES_Y)
    return (int(text) if text is not None else None), box


# --- the board and the pieces

def board_cell(image, column, row):
    x, y = BOARD_LEFT + CELL * column, BOARD_TOP + CELL * row
    return image[y:y + CELL, x:x + CELL]


def board_of(image):
    return image[BOARD_TOP:BOARD_TOP + BOARD_PIXELS, BOARD_LEFT:BOARD_LEFT + BOARD_PIXELS]


def maze_picture(level_map, assets):
    """The board as the tiles alone paint it."""
    picture = np.zeros((BOARD_PIXELS, BOARD_PIXELS, 3), np.uint8)
    for r in range(BOARD_CELLS):
        for c in range(BOARD_CELLS):
            tile = "wall.png" if level_map[r][c] == "#" else "floor.png"
            picture[r * CELL:(r + 1) * CELL, c * CELL:(c + 1) * CELL] = assets.tile(tile)
    return picture


def packed(image):
    """One int per pixel, so that a pixel compares in one step."""
    image = image.astype(np.int32)
    return (image[..., 0] << 16) | (image[..., 1] << 8) | image[..., 2]


def _piece_positions():
    # Pieces are centred on a row or a column whenever they are drawn (they turn only
    # at cell centres and discuses are thrown from one), and every piece moves by an
    # even number of pixels from a cell centre: so only those top-left corners occur.
    along = np.arange(0, BOARD_PIXELS - CELL + 1, 2)
    lines = np.arange(0, BOARD_PIXELS, CELL)
    xs = np.concatenate([np.tile(along, len(lines)), np.repeat(lines, len(along))])
    ys = np.concatenate([np.repeat(lines, len(along)), np.tile(along, len(lines))])
    unique = np.unique(np.stack([xs, ys], axis=1), axis=0)
    return unique[:, 0], unique[:, 1]


PIECE_XS, PIECE_YS = _piece_positions()


def find_sprite(board, sprite, assets, least=1.0, hidden=None):
    """Top-left board positions where at least `least` of the sprite's opaque pixels show.

    Pixels marked in `hidden` (something is drawn over the board there) count as
    matching, but a place must show at least one opaque pixel outside them.
    """
    pixels = board if board.ndim == 2 else packed(board)
    wanted = packed(assets.tile(sprite))
    oy, ox = np.nonzero(assets.opaque(sprite))
    values = wanted[oy, ox]
    if hidden is None:
        hidden = np.zeros(board.shape[:2], bool)
    # A few spread-out pixels first, then every opaque pixel of the survivors.
    probe = np.linspace(0, len(oy) - 1, 16).astype(int)
    xs, ys = PIECE_XS, PIECE_YS
    py, px = ys[:, None] + oy[probe], xs[:, None] + ox[probe]
    hits = ((pixels[py, px] == values[probe]) | hidden[py, px]).sum(axis=1)
    keep = hits >= (len(probe) if least == 1.0 else max(1, int(len(probe) * least) - 6))
    xs, ys = xs[keep], ys[keep]
    if len(xs) == 0:
        return []
    py, px = ys[:, None] + oy, xs[:, None] + ox
    visible = ~hidden[py, px]
    shown = visible.sum(axis=1)
    hits = ((pixels[py, px] == values) & visible).sum(axis=1)
    keep = (hits >= least * shown) & (shown >= len(oy) // 4)
    return sorted(zip(xs[keep].tolist(), ys[keep].tolist()))


def find_pieces(image, assets, hidden=None):
    board = packed(board_of(image))
    if hidden is not None:
        hidden = hidden[BOARD_TOP:BOARD_TOP + BOARD_PIXELS, BOARD_LEFT:BOARD_LEFT + BOARD_PIXELS]
    # Pieces drawn later may cover part of earlier ones: the ball a robot that has just
    # walked into it (the ball is lost in the next frame), the ball or another discus a
    # discus crossing its way. No sprite matches itself moved by a step, so a partial
    # match cannot be taken for a piece one step off. Where part of the board is
    # hidden, what shows of a discus must match in full.
    crossing = 0.5 if hidden is None else 1.0
    return {
        "robot.png": find_sprite(board, "robot.png", assets, 0.8, hidden),
        "discus-h.png": find_sprite(board, "discus-h.png", assets, crossing, hidden),
        "discus-v.png": find_sprite(board, "discus-v.png", assets, crossing, hidden),
        "ball.png": find_sprite(board, "ball.png", assets, 1.0, hidden),
    }


def expected_board(level_map, pieces, assets):
    """The maze with the pieces drawn in the game's order: robots, discuses, ball."""
    picture = maze_picture(level_map, assets)
    for sprite in ("robot.png", "discus-h.png", "discus-v.png", "ball.png"):
        for x, y in pieces[sprite]:
            area = picture[y:y + CELL, x:x + CELL]
            area[:] = assets.over(sprite, area.copy())
    return picture


def board_differences(image, level_map, assets, hidden=None):
    """(pieces found, mask of board pixels unlike the maze with those pieces on it).

    Pixels marked in `hidden` (screen coordinates) are left out of the comparison.
    """
    pieces = find_pieces(image, assets, hidden)
    expected = expected_board(level_map, pieces, assets)
    differ = np.any(board_of(image) != expected, axis=2)
    if hidden is not None:
        differ &= ~board_of(hidden[:, :, None])[:, :, 0]
    return pieces, differ


def marked(image, mask):
    """The picture with the pixels of a board mask painted magenta, for the artifacts."""
    picture = image.copy()
    board = board_of(picture)
    board[mask] = (255, 0, 255)
    return picture


def pieces_on_floor(pieces, level_map):
    """Whether every piece found covers floor cells only."""
    for spots in pieces.values():
        for x, y in spots:
            for cx in {x // CELL, (x + CELL - 1) // CELL}:
                for cy in {y // CELL, (y + CELL - 1) // CELL}:
                    if level_map[cy][cx] == "#":
                        return False
    return True


def check_board(image, assets, level_map, what, hidden=None):
    """Every board pixel (outside `hidden`) is the map's tile or a piece drawn over it;
    pieces stand on floor; a discus wears the sprite of the way it flies. Returns the
    pieces found."""
    pieces, differ = board_differences(image, level_map, assets, hidden)
    if differ.any():
        cells = sorted({(x // CELL, y // CELL) for y, x in zip(*np.nonzero(differ))})
        raise Failure(f"{what}: {differ.sum()} board pixels are neither the map's tiles nor a "
                      f"piece on them; cells (column, row) {cells[:12]}",
                      [(f"{what}-differences", marked(image, differ))])
    check(pieces_on_floor(pieces, level_map), f"{what}: a piece drawn over a wall: {pieces}")
    # A discus keeps the row (or column) it was thrown along; one that is off its row
    # flies up or down and must be the upright sprite, and the other way round.
    for x, y in pieces["discus-h.png"]:
        check(y % CELL == 0, f"{what}: a discus flying up or down drawn lying, at board {x, y}")
    for x, y in pieces["discus-v.png"]:
        check(x % CELL == 0, f"{what}: a discus flying sideways drawn upright, at board {x, y}")
    return pieces


def ball_centre(image, assets):
    """The ball's centre in board pixels, or None when it is not on the board."""
    spots = find_sprite(board_of(image), "ball.png", assets)
    if len(spots) != 1:
        return None
    x, y = spots[0]
    return x + 12, y + 12


# --- the lives panel

def lives_slot(image, k):
    x, y = LIVES_X + CELL * (k % 3), LIVES_Y + CELL * (k // 3)
    return image[y:y + CELL, x:x + CELL]


def lives_slot_kind(image, k, assets):
    slot = lives_slot(image, k)
    if np.array_equal(slot, assets.over("ball.png", "floor.png")):
        return "ball"
    if np.array_equal(slot, assets.over("robot.png", "floor.png")):
        return "robot"
    if np.all(is_colour(slot, BACKGROUND)):
        return "empty"
    return None


def lives_panel(image, assets, slots=12):
    return [lives_slot_kind(image, k, assets) for k in range(slots)]


# --- a level on the screen

def board_up(image, assets):
    """Whether a level runs: board corners, lives panel and the countdown, which the
    level's first frame writes just after the board has been shown."""
    countdown = image[HUD_Y:LIVES_Y, RIGHT_COLUMN_X:]
    return (np.array_equal(board_cell(image, 0, 0), assets.tile("wall.png")) and
            np.array_equal(board_cell(image, 18, 18), assets.tile("wall.png")) and
            lives_slot_kind(image, 0, assets) is not None and
            not is_colour(countdown, BACKGROUND).all() and
            big_message(image, assets) is None)


# --- the picture inside a larger screen

def check_fills_height(image, what):
    """The game's picture on a larger screen covers its full height at 4:3, centred, with
    nothing lit around it; returns where it shows, (x0, y0, x1, y1)."""
    height, width = image.shape[:2]
    shown = height * 4 // 3
    left = (width - shown) // 2
    lit = np.argwhere(image.any(axis=2))
    (y0, x0), (y1, x1) = lit.min(axis=0), lit.max(axis=0)
    box = (int(x0), int(y0), int(x1), int(y1))
    want = (left, 0, left + shown - 1, height - 1)
    check(box == want, f"the picture covers {box} of the {width} x {height} {what}, "
          f"expected {want}")
    return box


def game_picture(image):
    """The 640 x 480 picture inside a grab of a whole screen it fills the height of at
    4:3, centred, scaled nearest: the middle of each block of screen pixels holds the
    colour of its game pixel."""
    height, width = image.shape[:2]
    shown = height * 4 // 3
    left = (width - shown) // 2
    xs = left + ((np.arange(SCREEN_W) * 2 + 1) * shown) // (2 * SCREEN_W)
    ys = ((np.arange(SCREEN_H) * 2 + 1) * height) // (2 * SCREEN_H)
    return image[ys][:, xs]
