"""The six 24 x 24 sprites.

Shapes are drawn at 4x resolution and averaged down. The game keys out one exact
colour instead of using alpha, so the edge pixels of the moving pieces are
blended towards the floor they normally stand on, and every pixel the shape
covers too thinly becomes the key colour.
"""
import numpy as np
from PIL import Image

SIZE = 24
SUPER = 4
KEY = (252, 252, 252)
# share of a pixel a shape must cover to be drawn at all
MIN_COVERAGE = 0.4

FLOOR_COLOUR = np.array([30, 34, 54], dtype=np.float64)
OUTLINE = np.array([22, 22, 30], dtype=np.float64)


def _grid():
    """Sample points (x, y) in sprite pixel units, several per pixel."""
    s = (np.arange(SIZE * SUPER) + 0.5) / SUPER
    return np.meshgrid(s, s)


def _texture(seed, amount, size=SIZE):
    """Per-pixel fixed jitter, so tiles are not flat but every run draws the same."""
    y, x = np.mgrid[0:size, 0:size]
    h = (x * 73856093 ^ y * 19349663 ^ seed * 83492791) & 0xFFFF
    return (h / 65535.0 - 0.5) * 2 * amount


def _downsample(mask, colour):
    """Coverage and mean covered colour of each pixel from the fine grid."""
    n = mask.shape[0] // SUPER
    m = mask.reshape(n, SUPER, n, SUPER).astype(np.float64)
    c = (colour * mask[..., None]).reshape(n, SUPER, n, SUPER, 3)
    coverage = m.mean(axis=(1, 3))
    total = c.sum(axis=(1, 3))
    counts = m.sum(axis=(1, 3))[..., None]
    mean = np.divide(total, counts, out=np.zeros_like(total), where=counts > 0)
    return coverage, mean


def _keyed(coverage, colour, outline=False):
    """Blend edges towards the floor, key out the rest, optionally ring with a dark line."""
    opaque = coverage >= MIN_COVERAGE
    cov = coverage[..., None]
    rgb = colour * cov + FLOOR_COLOUR * (1 - cov)
    if outline:
        grown = opaque.copy()
        grown[1:, :] |= opaque[:-1, :]
        grown[:-1, :] |= opaque[1:, :]
        grown[:, 1:] |= opaque[:, :-1]
        grown[:, :-1] |= opaque[:, 1:]
        ring = grown & ~opaque
        rgb[ring] = OUTLINE
        opaque = grown
    rgb[~opaque] = KEY
    return rgb


def _finish(rgb, transparent):
    out = np.clip(np.round(rgb), 0, 255).astype(np.uint8)
    if not transparent:
        return out
    # a drawn pixel must never equal the key by accident, or it would vanish
    keyed = np.all(out == KEY, axis=-1)
    accidental = keyed & ~np.all(rgb == KEY, axis=-1)
    out[accidental] = (251, 251, 251)
    return out


def floor():
    """Dark, quiet tiles with a faint seam so the grid can be read."""
    rgb = np.broadcast_to(FLOOR_COLOUR, (SIZE, SIZE, 3)).copy()
    rgb += _texture(3, 3)[..., None]
    rgb[0, :] += 7
    rgb[:, 0] += 7
    rgb[-1, :] -= 7
    rgb[:, -1] -= 7
    return rgb


def wall(size=SIZE, bevel=3):
    """A raised block: lit from the top left, bevel split along the diagonals."""
    face = np.array([70, 96, 190], dtype=np.float64)
    light = np.array([138, 164, 238], dtype=np.float64)
    shade = np.array([32, 44, 108], dtype=np.float64)
    y, x = np.mgrid[0:size, 0:size]
    far = size - 1
    dist = np.minimum.reduce([x, y, far - x, far - y])
    rgb = np.broadcast_to(face, (size, size, 3)).copy()
    rgb += ((far - y) / far * 10 - 5)[..., None]
    edge = dist < bevel
    # the nearer of the top/left borders decides, which splits the corners diagonally
    top_or_left = np.minimum(x, y) <= np.minimum(far - x, far - y)
    rgb[edge & top_or_left] = light
    rgb[edge & ~top_or_left] = shade
    rgb += _texture(5, 4, size)[..., None]
    return rgb


def ball_shape(x, y):
    """A shiny golden sphere lit from the top left, with a darker rim.

    Shapes take sample points in sprite pixels and return (covered, colour), so
    the icon can draw the same pieces at another size.
    """
    dx, dy, r = x - 12, y - 12, 9.6
    inside = dx * dx + dy * dy <= r * r
    nz = np.sqrt(np.clip(r * r - dx * dx - dy * dy, 0, None)) / r
    nx, ny = dx / r, dy / r
    lx, ly, lz = -0.45, -0.6, 0.66
    diffuse = np.clip(nx * lx + ny * ly + nz * lz, 0, None)
    # reflection of the light about the normal, seen from straight above
    rz = 2 * diffuse * nz - lz
    glint = np.clip(rz, 0, None) ** 24
    base = np.array([255, 196, 40], dtype=np.float64)
    colour = base * (0.36 + 0.74 * diffuse)[..., None] + 235 * glint[..., None]
    rim = np.sqrt(dx * dx + dy * dy) > r - 1.1
    colour[rim] = colour[rim] * 0.55
    return inside, np.clip(colour, 0, 255)


def ball():
    return _keyed(*_downsample(*ball_shape(*_grid())))


def robot_shape(x, y):
    """A squat grey robot with red eyes, an antenna and treads."""
    mask = np.zeros(x.shape, dtype=bool)
    colour = np.zeros(x.shape + (3,))

    def paint(where, rgb):
        mask[where] = True
        colour[where] = rgb

    def rounded(x0, y0, x1, y1, radius):
        cx = np.clip(x, x0 + radius, x1 - radius)
        cy = np.clip(y, y0 + radius, y1 - radius)
        return (x >= x0) & (x <= x1) & (y >= y0) & (y <= y1) & \
            ((x - cx) ** 2 + (y - cy) ** 2 <= radius * radius)

    treads = rounded(3.5, 18.5, 20.5, 22.5, 2.0)
    paint(treads, (58, 60, 72))
    for i in range(5):
        paint(treads & (np.abs(x - (5.5 + 3.25 * i)) < 0.6), (110, 112, 124))
    body = (y >= 14) & (y <= 19) & (np.abs(x - 12) <= 6 - (y - 14) * 0.3)
    paint(body, (118, 126, 142))
    head = rounded(4.0, 4.5, 20.0, 15.0, 3.0)
    shine = np.clip(1.15 - (y - 4.5) / 14, 0.8, 1.15)[..., None]
    mask[head] = True
    colour[head] = (np.array([172, 180, 196]) * shine)[head]
    paint((np.abs(x - 12) <= 0.8) & (y >= 1.5) & (y <= 5), (150, 156, 170))
    paint((x - 12) ** 2 + (y - 2.2) ** 2 <= 1.9 ** 2, (255, 64, 48))
    for ex in (8.4, 15.6):
        socket = (x - ex) ** 2 + (y - 9.2) ** 2 <= 2.5 ** 2
        paint(socket, (40, 20, 24))
        paint((x - ex) ** 2 + (y - 9.2) ** 2 <= 1.6 ** 2, (255, 54, 40))
        paint((x - ex + 0.5) ** 2 + (y - 8.7) ** 2 <= 0.55 ** 2, (255, 190, 170))
    grille = (y >= 12.0) & (y <= 13.4) & (np.abs(x - 12) <= 4.2)
    paint(grille, (52, 56, 68))
    paint(grille & (np.abs(((x - 12) % 2.1) - 1.05) < 0.35), (130, 136, 150))
    return mask, colour


def robot():
    return _keyed(*_downsample(*robot_shape(*_grid())), outline=True)


def discus_shape(x, y):
    """A glowing disc seen edge-on while it flies left or right."""
    dx, dy = (x - 12) / 10.4, (y - 12) / 4.2
    inside = dx * dx + dy * dy <= 1
    heat = np.clip(1 - np.abs(dy) * 1.1, 0, 1)[..., None]
    colour = np.array([232, 72, 20]) * (1 - heat) + np.array([255, 226, 120]) * heat
    colour = colour * np.clip(1.1 - np.abs(dx) * 0.35, 0, 1.1)[..., None]
    return inside, np.clip(colour, 0, 255)


def discus_h():
    return _keyed(*_downsample(*discus_shape(*_grid())))


def discus_v():
    """The same disc turned upright for flights up and down."""
    return discus_h().transpose(1, 0, 2)


# name: (maker, transparent), in the order of the game's sprite table
SPRITES = {
    "floor.png": (floor, False),
    "wall.png": (wall, False),
    "robot.png": (robot, True),
    "ball.png": (ball, True),
    "discus-h.png": (discus_h, True),
    "discus-v.png": (discus_v, True),
}


def images():
    """Each sprite file's name and its pixels, exactly as written."""
    return {name: _finish(make(), transparent) for name, (make, transparent) in SPRITES.items()}


def write_all(directory):
    for name, pixels in images().items():
        Image.fromarray(pixels, "RGB").save(directory / name)
