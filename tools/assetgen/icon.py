"""The desktop icon: the ball in a maze corner hurling a discus at a robot.

The pieces are the sprites' own shapes and colours drawn larger, so the icon
matches the game; it is for desktop menus only, the game never loads it.
Coverage is worked out on a fine grid and becomes alpha, so edges stay smooth
on any desktop colour, and a dark rim keeps the pieces apart on light ones.
"""
import numpy as np
from PIL import Image

from . import sprites

DESIGN = 64  # the layout below is in pixels of a 64 x 64 icon; other sizes scale it
SIZES = (16, 32, 48, 64, 128, 256)  # the hicolor theme's usual sizes
RIM = 1.6  # design pixels of dark outline around every piece, never under one real pixel

# shape, left, top, scale: where each piece's 24-pixel square lands, back to front
ROBOT = (sprites.robot_shape, 32.3, 0.4, 1.45)
DISCUS = (sprites.discus_shape, 40.6, 34.6, 0.95)
BALL = (sprites.ball_shape, -3.0, 27.0, 1.6)
# streaks left behind the discus: (centre line, left end, right end, half height, opacity)
STREAKS = ((46.0, 27.0, 46.0, 1.4, 0.7), (41.5, 31.0, 46.0, 0.9, 0.45),
           (50.5, 31.0, 46.0, 0.9, 0.45))
STREAK_COLOUR = (255, 170, 60)
# a corner of maze behind the ball: block left, top and size in icon pixels
WALLS = ((0, 0, 18), (18, 0, 18), (0, 18, 18))


def _samples(size):
    """Fine samples per icon pixel: enough for smooth edges, few enough at 256."""
    return max(2, 256 // size)


def _fine_grid(size):
    """Sample points in design pixels."""
    sup = _samples(size)
    s = (np.arange(size * sup) + 0.5) / sup * DESIGN / size
    return np.meshgrid(s, s)


def _piece(size, shape, left, top, scale):
    u, v = _fine_grid(size)
    return shape((u - left) / scale, (v - top) / scale)


def _grow(mask, radius):
    """The mask widened by a disc of the given radius in fine samples."""
    r = int(np.ceil(radius))
    out = mask.copy()
    h, w = mask.shape
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            if dx * dx + dy * dy > radius * radius:
                continue
            out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] |= \
                mask[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return out


def _compose(size):
    """Premultiplied colour and alpha on the fine grid, pieces painted back to front."""
    u, v = _fine_grid(size)
    n = size * _samples(size)
    k = size / DESIGN
    rgb = np.zeros((n, n, 3))
    alpha = np.zeros((n, n))

    def paint(mask, colour, opacity=1.0):
        a = mask * opacity
        c = np.asarray(colour, dtype=np.float64)
        rgb[:] = rgb * (1 - a[..., None]) + c * a[..., None]
        alpha[:] = alpha * (1 - a) + a

    for left, top, side in WALLS:
        # drawn at its own size in real pixels rather than scaled, so the bevel stays crisp
        pixels = max(1, round(side * k))
        block = sprites.wall(pixels, bevel=max(1, round(2 * k)))
        inside = (u >= left) & (u < left + side) & (v >= top) & (v < top + side)
        tx = np.clip(((u - left) * k).astype(int), 0, pixels - 1)
        ty = np.clip(((v - top) * k).astype(int), 0, pixels - 1)
        paint(inside, block[ty, tx])

    for top, x0, x1, half, opacity in STREAKS:
        # tapered towards the tail, so it reads as motion to the right
        t = np.clip((u - x0) / (x1 - x0), 0, 1)
        streak = (u >= x0) & (u <= x1) & (np.abs(v - top) <= half * (0.3 + 0.7 * t))
        paint(streak, STREAK_COLOUR, opacity)

    rim = max(RIM * k, 1.0) * _samples(size)
    for piece in (ROBOT, DISCUS, BALL):
        mask, colour = _piece(size, *piece)
        paint(_grow(mask, rim) & ~mask, sprites.OUTLINE)
        paint(mask, colour)
    return rgb, alpha


def image(size=DESIGN):
    rgb, alpha = _compose(size)
    n, sup = size, _samples(size)
    a = alpha.reshape(n, sup, n, sup).mean(axis=(1, 3))
    c = rgb.reshape(n, sup, n, sup, 3).mean(axis=(1, 3))
    colour = np.divide(c, a[..., None], out=np.zeros_like(c), where=a[..., None] > 0)
    out = np.zeros((n, n, 4), dtype=np.uint8)
    out[..., :3] = np.clip(np.round(colour), 0, 255)
    out[..., 3] = np.clip(np.round(a * 255), 0, 255)
    # fully clear pixels get one colour, so the bytes do not hinge on rounding noise
    out[out[..., 3] == 0] = 0
    return Image.fromarray(out, "RGBA")


def write(path, size=DESIGN):
    path.parent.mkdir(parents=True, exist_ok=True)
    image(size).save(path, "PNG")


def write_set(directory):
    """quandrix-N.png for every size of the desktop theme."""
    for size in SIZES:
        write(directory / f"quandrix-{size}.png", size)
