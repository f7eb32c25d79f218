"""The rules every built-in maze map keeps, and the per-map table the maps are held to.

A map is SIZE x SIZE cells given row by row as one string of LEGEND characters:
"#" wall, "." floor, "*" the ball's start, "$" and "1" to "5" the robot marks.
broken_rules() names each rule a map breaks against its row of TABLE; figures()
measures what the rules leave open (dead ends, loops, how far apart the robots start);
start_trap() says whether a person, who cannot press a key in the first REACTION_FRAMES,
can be caught before the ball's first choice whatever they do.
tests/rules/test_maps.cpp keeps the same table and checks the built-in maps again.
"""
from collections import deque

SIZE = 19
LAST = SIZE - 1
LEGEND = ".#$*12345"
MARKS = "$12345"
CYCLES = 6

# No key reaches the ball before this frame: about 200 ms at 16 ms a frame, a person's reaction.
REACTION_FRAMES = 13
CELL = 24  # pixels
STEP = 2   # pixels a frame, the ball and every robot
# Directions in the game's order (up, left, down, right); the way back from d is (d + 2) % 4.
VECTORS = ((0, -1), (-1, 0), (0, 1), (1, 0))

# map, ball start (column, row), count of $ 1 2 3 4 5, robots by cycle 0..5, wall cells
TABLE = (
    (1, (6, 1), (3, 4, 2, 2, 2, 2), (3, 7, 9, 11, 13, 15), 177),
    (2, (7, 6), (4, 3, 3, 1, 2, 3), (4, 7, 10, 11, 13, 16), 168),
    (3, (9, 10), (4, 3, 2, 1, 1, 3), (4, 7, 9, 10, 11, 14), 184),
    (4, (9, 10), (6, 2, 2, 3, 1, 2), (6, 8, 10, 13, 14, 16), 176),
    (5, (9, 9), (6, 3, 2, 3, 2, 2), (6, 9, 11, 14, 16, 18), 168),
    (6, (9, 10), (7, 3, 2, 1, 2, 2), (7, 10, 12, 13, 15, 17), 180),
    (7, (9, 8), (6, 3, 1, 3, 1, 2), (6, 9, 10, 13, 14, 16), 184),
    (8, (11, 7), (8, 2, 2, 2, 2, 2), (8, 10, 12, 14, 16, 18), 173),
    (9, (12, 9), (8, 2, 2, 2, 2, 3), (8, 10, 12, 14, 16, 19), 180),
    (10, (3, 14), (8, 1, 1, 1, 1, 5), (8, 9, 10, 11, 12, 17), 185),
)


def rows(text):
    return [text[r * SIZE:(r + 1) * SIZE] for r in range(SIZE)]


def around(x, y):
    return [(x, y - 1), (x - 1, y), (x, y + 1), (x + 1, y)]


def near(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1])) <= 1


def cell_neighbours(grid, x, y):
    return [(a, b) for a, b in around(x, y)
            if 0 <= a < SIZE and 0 <= b < SIZE and grid[b][a] != "#"]


def cell_distances(grid, start):
    dist = {start: 0}
    queue = deque([start])
    while queue:
        c = queue.popleft()
        for d in cell_neighbours(grid, *c):
            if d not in dist:
                dist[d] = dist[c] + 1
                queue.append(d)
    return dist


def floor_and_marks(grid):
    """Every cell that is not wall, and those of them that hold a robot mark."""
    floor = [(c, r) for r in range(SIZE) for c in range(SIZE) if grid[r][c] != "#"]
    return floor, [c for c in floor if grid[c[1]][c[0]] in MARKS]


def broken_rules(text, row):
    """Every rule of the map format that text breaks, against its row of TABLE."""
    number, ball, counts, by_cycle, walls = row
    grid = rows(text)
    broken = []
    if any(ch not in LEGEND for ch in text):
        broken.append("foreign character")
    if any(grid[r][c] != "#" for r in range(SIZE) for c in range(SIZE)
           if r in (0, LAST) or c in (0, LAST)):
        broken.append("outer ring not wall")
    if text.count("*") != 1 or grid[ball[1]][ball[0]] != "*":
        broken.append("ball start")
    if [text.count(m) for m in MARKS] != list(counts):
        broken.append("mark counts")
    if [sum(counts[:k + 1]) for k in range(6)] != list(by_cycle):
        broken.append("robots by cycle")
    if text.count("#") != walls:
        broken.append("wall count")
    if any(all(grid[r + a][c + b] != "#" for a in (0, 1) for b in (0, 1))
           for r in range(LAST) for c in range(LAST)):
        broken.append("open 2x2 block")
    floor, marks = floor_and_marks(grid)
    if len(cell_distances(grid, floor[0])) != len(floor):
        broken.append("floor not connected")
    if any(not cell_neighbours(grid, *c) for c in floor):
        broken.append("closed-in floor cell")
    if any(near(a, b) for a in marks for b in marks if a != b):
        broken.append("robot marks touching")
    if any(near(m, ball) for m in marks):
        broken.append("robot next to the ball")
    if not broken and any(start_trap(text, ball, cycle) for cycle in range(CYCLES)):
        broken.append("start trap")
    return broken


# ---------------------------------------------------------------- the start

def robot_cells(grid, cycle):
    """The marks that are robots in the given cycle: "$" always, a digit from its cycle on."""
    return [(c, r) for r in range(SIZE) for c in range(SIZE)
            if grid[r][c] == "$" or ("1" <= grid[r][c] <= "5" and int(grid[r][c]) <= cycle)]


def open_ways(grid, x, y, direction):
    """The ways out of the cell centre at (x, y) but the way back; none between centres."""
    if x % CELL != 12 or y % CELL != 12:
        return []
    c, r = x // CELL, y // CELL
    return [d for d, (dx, dy) in enumerate(VECTORS)
            if d != (direction + 2) % 4 and grid[r + dy][c + dx] != "#"]


def start_roll(grid, ball):
    """The ball with no key pressed, as src/game/ball.cpp moves it: heading up, at each centre
    the first open way of its list (up, left, down, right, each turn moved to the front), the
    way back last. Returns its centre after each frame before the frame T_J whose steering finds
    it on the first centre with two or more ways on, with T_J >= REACTION_FRAMES; then the
    centre J, those ways and T_J."""
    x, y = CELL * ball[0] + 12, CELL * ball[1] + 12
    direction, listed, path = 0, [0, 1, 2, 3], []
    while True:
        ways = open_ways(grid, x, y, direction)
        if len(path) + 1 >= REACTION_FRAMES and len(ways) >= 2:
            return path, (x, y), ways, len(path) + 1
        if x % CELL == 12 and y % CELL == 12:
            back = (direction + 2) % 4
            turn = next(d for d in [d for d in listed if d != back] + [back]
                        if grid[y // CELL + VECTORS[d][1]][x // CELL + VECTORS[d][0]] != "#")
            if turn != direction:
                listed.remove(turn)
                listed.insert(0, turn)
            direction = turn
        x, y = x + STEP * VECTORS[direction][0], y + STEP * VECTORS[direction][1]
        path.append((x, y))


def robot_reach(grid, marks):
    """D(p) at every floor cell centre: the fewest corridor pixels from any mark. Robots only
    slow each other down, so the nearest mark bounds them all."""
    dist = {m: 0 for m in marks}
    queue = deque(marks)
    while queue:
        c = queue.popleft()
        for d in cell_neighbours(grid, *c):
            if d not in dist:
                dist[d] = dist[c] + CELL
                queue.append(d)
    return dist


def nearest_reach(reach, x, y):
    """The least D(p) over the points p of the corridors' centre lines within CELL pixels of
    (x, y) on both axes (the game's touching test). Along a corridor between two centres D is
    the lesser of the two ways round, so on each piece of centre line it is least at an end."""
    best = None
    for (c, r), here in reach.items():
        cx, cy = CELL * c + 12, CELL * r + 12
        for along, (dc, dr) in ((0, (1, 0)), (1, (0, 1))):
            there = reach.get((c + dc, r + dr))
            across = cy - y if along == 0 else cx - x
            if there is None or abs(across) > CELL:
                continue
            start, at = (cx, x) if along == 0 else (cy, y)
            low, high = max(start, at - CELL), min(start + CELL, at + CELL)
            if low > high:
                continue
            near_end = min(here + low - start, there + CELL - (high - start))
            best = near_end if best is None else min(best, near_end)
    return best


def start_trap(text, ball, cycle):
    """None when some way out of the ball's first junction after a person's reaction lets it
    reach one cell in with no robot able to touch it on the way (robots step 2 pixels a frame
    from their marks; walls between them and the ball and discuses are ignored); else a line
    saying where and from which frame each way is within reach."""
    grid = rows(text)
    reach = robot_reach(grid, robot_cells(grid, cycle))
    path, (jx, jy), ways, first = start_roll(grid, ball)
    caught = {}
    for way in ways:
        dx, dy = VECTORS[way]
        onward = [(jx + STEP * k * dx, jy + STEP * k * dy) for k in range(1, 14)]
        # In frame t the ball's new centre is tested against robots that have stepped t - 1 times.
        caught[way] = next((t for t, (x, y) in enumerate(path + onward, 1)
                            if nearest_reach(reach, x, y) <= STEP * (t - 1)), None)
        if caught[way] is None:
            return None
    names = "up left down right".split()
    return (f"cycle {cycle}: ball at ({jx // CELL}, {jy // CELL}) in frame {first}, "
            + ", ".join(f"{names[w]} within reach in frame {t}" for w, t in caught.items()))


def figures(text, ball):
    """Dead ends (count and longest, in cells), loops, and the corridor spread of the robot
    marks."""
    grid = rows(text)
    floor, marks = floor_and_marks(grid)
    links = sum(len(cell_neighbours(grid, *c)) for c in floor) // 2
    tips = [c for c in floor if len(cell_neighbours(grid, *c)) == 1]
    longest = 0
    for tip in tips:
        length, previous, c = 1, None, tip
        while True:
            onward = [d for d in cell_neighbours(grid, *c) if d != previous]
            if len(onward) != 1:
                break
            previous, c, length = c, onward[0], length + 1
        longest = max(longest, length - 1)
    from_ball = cell_distances(grid, ball)
    apart = min(cell_distances(grid, a)[b] for a in marks for b in marks if a != b)
    return {"dead ends": len(tips), "longest dead end": longest, "loops": links - len(floor) + 1,
            "nearest robot to ball": min(from_ball[m] for m in marks), "closest robots": apart}
