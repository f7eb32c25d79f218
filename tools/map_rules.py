"""The rules every built-in maze map keeps, and the per-map table the maps are held to.

A map is SIZE x SIZE cells given row by row as one string of LEGEND characters:
"#" wall, "." floor, "*" the ball's start, "$" and "1" to "5" the robot marks.
broken_rules() names each rule a map breaks against its row of TABLE; figures()
measures what the rules leave open (dead ends, loops, how far apart the robots start).
tests/rules/test_maps.cpp keeps the same table and checks the built-in maps again.
"""
from collections import deque

SIZE = 19
LAST = SIZE - 1
LEGEND = ".#$*12345"
MARKS = "$12345"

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
    return broken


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
