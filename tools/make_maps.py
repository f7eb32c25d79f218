#!/usr/bin/python3
"""Makes the ten built-in maze maps, checks every rule on them and prints them.

Usage: tools/make_maps.py          print the maps and their figures
       tools/make_maps.py --cpp    print the C++ source of src/game/level_maps.cpp

Every map is built on the odd lattice: a cell with both coordinates odd (a
node) is always floor, a cell with both even is always wall, and a cell with
one even coordinate is the passage between two nodes, open or closed. So every
corridor is one cell wide by construction and a map is just its set of open
passages: floor cells = 81 nodes + open passages, and each passage beyond the
80 of a spanning tree closes one loop.

Each map has a style that lays out its character, then the same fitting steps
join it up, braid its dead ends into loops and bring it to the exact wall count
of its row in TABLE, and the robot marks are spread over it. All randomness
comes from fixed seeds, so every run prints the same bytes.
"""
import random
import sys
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

NODES = [(x, y) for y in range(1, LAST, 2) for x in range(1, LAST, 2)]
PASSAGES = [(x, y) for y in range(1, LAST) for x in range(1, LAST) if (x + y) % 2]
CENTRE = (9, 9)


def ends(p):
    x, y = p
    return ((x - 1, y), (x + 1, y)) if x % 2 == 0 else ((x, y - 1), (x, y + 1))


def other_end(p, node):
    a, b = ends(p)
    return b if a == node else a


def around(x, y):
    return [(x, y - 1), (x - 1, y), (x, y + 1), (x + 1, y)]


NODE_PASSAGES = {n: [p for p in around(*n) if 0 < p[0] < LAST and 0 < p[1] < LAST] for n in NODES}

# Symmetries of the board; every change to a symmetric map is made to a whole orbit.
PLAIN = (lambda x, y: (x, y),)
MIRROR = PLAIN + (lambda x, y: (LAST - x, y),)
DIAGONAL = PLAIN + (lambda x, y: (y, x),)
TURN = PLAIN + (lambda x, y: (LAST - y, x), lambda x, y: (LAST - x, LAST - y),
                lambda x, y: (y, LAST - x))


def orbit(group, p):
    return tuple(sorted({g(*p) for g in group}))


# ---------------------------------------------------------------- the lattice graph

def degree(open_, n):
    return sum(p in open_ for p in NODE_PASSAGES[n])


def distances(open_, start):
    dist = {start: 0}
    queue = deque([start])
    while queue:
        n = queue.popleft()
        for p in NODE_PASSAGES[n]:
            if p in open_:
                m = other_end(p, n)
                if m not in dist:
                    dist[m] = dist[n] + 1
                    queue.append(m)
    return dist


def connected(open_):
    return len(distances(open_, NODES[0])) == len(NODES)


def dead_ends(open_):
    return [n for n in NODES if degree(open_, n) <= 1]


def detour(open_, p):
    """Lattice steps between the two ends of passage p without using it."""
    a, b = ends(p)
    return distances(open_ - {p}, a).get(b, 10**6)


# ---------------------------------------------------------------- building blocks

def backtracker(rng, start, inside):
    """A perfect maze over the nodes for which inside() holds: long winding corridors."""
    open_, seen, stack = set(), {start}, [start]
    while stack:
        n = stack[-1]
        steps = sorted((p, other_end(p, n)) for p in NODE_PASSAGES[n])
        steps = [(p, m) for p, m in steps if m not in seen and inside(m)]
        if not steps:
            stack.pop()
            continue
        p, m = rng.choice(steps)
        open_.add(p)
        seen.add(m)
        stack.append(m)
    return open_


def symmetric(group, open_):
    return {g(*p) for p in open_ for g in group}


def free_orbits(group, locked):
    """The orbits none of whose passages is locked."""
    return sorted({orbit(group, p) for p in PASSAGES
                   if not any(q in locked for q in orbit(group, p))})


def join_up(open_, group, rng, locked, weight=lambda p: 1.0):
    """Opens whole orbits in weighted random order until every node is reached (Kruskal)."""
    parent = {n: n for n in NODES}

    def root(n):
        while parent[n] != n:
            parent[n] = parent[parent[n]]
            n = parent[n]
        return n

    def unite(p):
        a, b = (root(n) for n in ends(p))
        parent[a] = b
        return a != b

    open_ = set(open_)
    for p in sorted(open_):
        unite(p)
    orbits = [o for o in free_orbits(group, locked) if o[0] not in open_]
    keyed = sorted(((rng.random() ** (1.0 / weight(o[0])), o) for o in orbits), reverse=True)
    for _, o in keyed:
        if any(root(ends(p)[0]) != root(ends(p)[1]) for p in o):
            for p in o:
                unite(p)
            open_.update(o)
    assert connected(open_)
    return open_


def fit(open_, target, group, rng, locked):
    """Brings the open passages to exactly target: braid dead ends, add long loops, trim short
    ones."""
    open_ = set(open_)
    orbits = free_orbits(group, locked)

    def braid_options(budget):
        options = []
        for n in dead_ends(open_):
            dist = distances(open_, n)
            for p in NODE_PASSAGES[n]:
                o = orbit(group, p)
                if p in open_ or o not in orbits or len(o) > budget:
                    continue
                m = other_end(p, n)
                options.append((1000 * (degree(open_, m) == 1) + dist[m] + rng.random(), o))
        return sorted(options, reverse=True)

    def removable(o):
        trial = open_ - set(o)
        return connected(trial) and len(dead_ends(trial)) <= len(dead_ends(open_))

    # Braid: every dead end that the budget allows is opened into its farthest neighbour.
    while len(open_) < target:
        options = braid_options(target - len(open_))
        if not options:
            break
        open_.update(options[0][1])
    # Trade short loops for braided dead ends while that helps.
    for _ in range(40):
        options = braid_options(len(PASSAGES))
        if not options:
            break
        add = options[0][1]
        cuts = [(detour(open_, o[0]) + rng.random(), o) for o in orbits
                if o[0] in open_ and len(o) == len(add) and not set(o) & set(add)]
        cuts = sorted(c for c in cuts if c[0] < 10**5)
        done = False
        for _, cut in cuts:
            trial = (open_ | set(add)) - set(cut)
            if connected(trial) and len(dead_ends(trial)) < len(dead_ends(open_)):
                open_ = trial
                done = True
                break
        if not done:
            break
    # More loops: the passage whose ends are farthest apart, so loops are long and spread out.
    while len(open_) < target:
        scored = [(detour(open_, o[0]) * (0.75 + 0.5 * rng.random()), o) for o in orbits
                  if o[0] not in open_ and len(o) <= target - len(open_)]
        if not scored:
            raise ValueError(f"cannot open {target - len(open_)} more passages")
        open_.update(max(scored)[1])
    # Fewer loops: close the passage with the shortest way around it.
    while len(open_) > target:
        scored = sorted((detour(open_, o[0]) + rng.random(), o) for o in orbits
                        if o[0] in open_ and len(o) <= len(open_) - target)
        cut = next((o for _, o in scored if removable(o)), None)
        if cut is None:
            raise ValueError(f"cannot close {len(open_) - target} more passages")
        open_.difference_update(cut)
    assert connected(open_)
    return open_


# ---------------------------------------------------------------- the ten styles
# Each style returns (open passages, locked passages, symmetry group); locked
# passages keep their state through the fitting. The ball's passage is locked
# open by build().

def winding(rng, ball):
    return backtracker(rng, (1, 1), lambda n: True), set(), PLAIN


def city(rng, ball):
    """Streets on every other lattice line, and a bar of corridor through each block."""
    streets = {p for p in PASSAGES
               if (p[0] % 2 == 0 and p[1] % 4 == 1) or (p[1] % 2 == 0 and p[0] % 4 == 1)}
    bars = set()
    for y in range(3, LAST, 4):
        for x in range(3, LAST, 4):
            spokes = around(x, y)
            if ball in spokes:
                first = spokes.index(ball)
            else:
                first = rng.randrange(4)
            second = (first + 2) % 4 if rng.random() < 0.7 else (first + rng.choice((1, 3))) % 4
            bars.update((spokes[first], spokes[second]))
    open_ = streets | bars
    return open_, set(PASSAGES), PLAIN


def mirror_maze(rng, ball):
    left = backtracker(rng, (9, 9), lambda n: n[0] <= 9)
    return symmetric(MIRROR, left), set(), MIRROR


def ring_of(n):
    return max(abs(n[0] - 9), abs(n[1] - 9)) // 2


def target(rng, ball):
    """Four square rings round the centre, joined by spokes in fours."""
    rings = {p for p in PASSAGES if ring_of(ends(p)[0]) == ring_of(ends(p)[1])}
    hub = set(NODE_PASSAGES[CENTRE])
    return rings | hub, rings | hub, TURN


def pinwheel(rng, ball):
    quarter = backtracker(rng, CENTRE, lambda n: n == CENTRE or (n[0] <= 7 and n[1] <= 9))
    return symmetric(TURN, quarter), set(), TURN


def spiral(rng, ball):
    """One square spiral from the centre out, later cut across by shortcuts."""
    path, (x, y) = set(), CENTRE
    moves = ((0, 1), (1, 0), (0, -1), (-1, 0))
    lengths = [k for k in range(1, 9) for _ in range(2)] + [8]
    for turn, length in enumerate(lengths):
        dx, dy = moves[turn % 4]
        for _ in range(length):
            path.add((x + dx, y + dy))
            x, y = x + 2 * dx, y + 2 * dy
    return path, set(path), PLAIN


def rooms(rng, ball):
    """Nine square rooms of corridor, each with a nook in its middle, joined by doors."""
    def room(n):
        return ((n[0] - 1) // 6, (n[1] - 1) // 6)

    middles = {(6 * a + 3, 6 * b + 3) for a in range(3) for b in range(3)}
    walls_of_rooms = {p for p in PASSAGES
                      if room(ends(p)[0]) == room(ends(p)[1]) and not set(ends(p)) & middles}
    nooks = set()
    for m in sorted(middles):
        spokes = around(*m)
        nooks.add(ball if ball in spokes else rng.choice(spokes))
    return walls_of_rooms | nooks, walls_of_rooms, PLAIN


def brickwork(rng, ball):
    """Nine long rows, joined by rungs laid like bricks: no rung lines up with the one above."""
    rows = {p for p in PASSAGES if p[0] % 2 == 0}
    rungs, above = set(), set()
    for y in range(2, LAST, 2):
        free = [x for x in range(3, LAST - 2, 2) if x not in above]
        rng.shuffle(free)
        here = set()
        for x in free:
            if len(here) < 3 and all(abs(x - h) > 2 for h in here):
                here.add(x)
        rungs.update((x, y) for x in here)
        above = here
    return rows | rungs, rows, PLAIN


def staircases(rng, ball):
    """Zigzag stairs climbing to the right, mirrored about the main diagonal."""
    # A stair joins each node whose lattice sum i + j is a multiple of 3 to its right and lower
    # neighbours: one zigzag from the bottom left to the top right per such sum.
    stairs = {p for p in PASSAGES if (ends(p)[0][0] + ends(p)[0][1] - 2) // 2 % 3 == 0}
    return stairs, set(), DIAGONAL


def fingers(rng, ball):
    """Long fingers hanging from a top and a bottom corridor, interlocked and joined by rungs;
    the outermost two run right down, so the spines have no dead-end corners."""
    spines = {p for p in PASSAGES if p[0] % 2 == 0 and p[1] in (1, LAST - 1)}
    down = {(x, y) for x in range(1, LAST, 4) for y in range(2, LAST - 3, 2)}
    up = {(x, y) for x in range(3, LAST, 4) for y in range(4, LAST - 1, 2)}
    sides = {(x, LAST - 2) for x in (1, LAST - 1)}
    columns = {p for p in PASSAGES if p[1] % 2 == 0}
    # The ball starts heading up a finger; without a rung at the first node above it, a robot
    # coming down that finger meets it before it can turn, whatever the player does.
    rung = symmetric(MIRROR, {(ball[0] + 1, ball[1] - 1)})
    return spines | down | up | sides | rung, spines | columns | rung, MIRROR


STYLES = (
    (winding, "a winding maze, braided into loops so that no corridor is a dead end", 11),
    (city, "city blocks: a grid of streets, a bar of corridor through every block", 23),
    (mirror_maze, "a maze mirrored left to right about the middle column", 37),
    (target, "a target: four square rings round the start, joined by spokes", 41),
    (pinwheel, "a pinwheel: four arms of maze turning round the start", 53),
    (spiral, "a spiral from the middle out, cut across by shortcuts", 67),
    (rooms, "nine square rooms of corridor with doors between them", 71),
    (brickwork, "brickwork: nine long rows joined by staggered rungs", 83),
    (staircases, "zigzag stairs, mirrored about the diagonal", 97),
    (fingers, "interlocked fingers from the top and the bottom, inside a ring road", 101),
)


# ---------------------------------------------------------------- cells and marks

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


def near(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1])) <= 1


def place_marks(grid, ball, counts, rng):
    """Farthest-point placement: each mark goes where it is farthest, by corridor, from the ball
    and from every earlier mark; the ball counts as if 3 steps nearer, so robots start well away."""
    floor = [(x, y) for y in range(SIZE) for x in range(SIZE) if grid[y][x] == "."]
    nearest = {c: d - 3 for c, d in cell_distances(grid, ball).items()}
    taken = []
    for mark, count in zip(MARKS, counts):
        for _ in range(count):
            free = [c for c in floor if not near(c, ball) and not any(near(c, t) for t in taken)]
            best = max(free, key=lambda c: (nearest[c], rng.random()))
            grid[best[1]][best[0]] = mark
            taken.append(best)
            for c, d in cell_distances(grid, best).items():
                nearest[c] = min(nearest[c], d)


def build(index):
    number, ball, counts, by_cycle, walls = TABLE[index]
    style, _, seed = STYLES[index]
    rng = random.Random(seed)
    open_, locked, group = style(rng, ball)
    if ball not in NODES:
        open_ |= set(orbit(group, ball))
        locked = set(locked) | set(orbit(group, ball))
    open_ = join_up(open_, group, rng, locked)
    open_ = fit(open_, SIZE * SIZE - walls - len(NODES), group, rng, locked)
    grid = [["#"] * SIZE for _ in range(SIZE)]
    for x, y in NODES + sorted(open_):
        grid[y][x] = "."
    grid[ball[1]][ball[0]] = "*"
    place_marks(grid, ball, counts, rng)
    return "".join("".join(row) for row in grid)


# ---------------------------------------------------------------- checking and figures

def broken_rules(text, row):
    """Every rule of the map format that text breaks, against its row of TABLE."""
    number, ball, counts, by_cycle, walls = row
    grid = [text[r * SIZE:(r + 1) * SIZE] for r in range(SIZE)]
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
    floor = [(c, r) for r in range(SIZE) for c in range(SIZE) if grid[r][c] != "#"]
    if len(cell_distances(grid, floor[0])) != len(floor):
        broken.append("floor not connected")
    if any(not cell_neighbours(grid, *c) for c in floor):
        broken.append("closed-in floor cell")
    marks = [c for c in floor if grid[c[1]][c[0]] in MARKS]
    if any(near(a, b) for a in marks for b in marks if a != b):
        broken.append("robot marks touching")
    if any(near(m, ball) for m in marks):
        broken.append("robot next to the ball")
    return broken


def figures(text, ball):
    """Dead ends (count and longest, in cells), loops, and the corridor spread of the robot
    marks."""
    grid = [text[r * SIZE:(r + 1) * SIZE] for r in range(SIZE)]
    floor = [(c, r) for r in range(SIZE) for c in range(SIZE) if grid[r][c] != "#"]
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
    marks = [c for c in floor if grid[c[1]][c[0]] in MARKS]
    from_ball = cell_distances(grid, ball)
    apart = min(cell_distances(grid, a)[b] for a in marks for b in marks if a != b)
    return {"dead ends": len(tips), "longest dead end": longest, "loops": links - len(floor) + 1,
            "nearest robot to ball": min(from_ball[m] for m in marks), "closest robots": apart}


# ---------------------------------------------------------------- output

def cpp_source(maps):
    lines = ["// Generated by tools/make_maps.py --cpp: change the tool, not this file.",
             '#include "game/maps.h"', "",
             "const char level_maps[MAP_TEXT_LENGTH + 1] ="]
    for index, text in enumerate(maps):
        lines.append(f"    // {index + 1}: {STYLES[index][1]}")
        lines.extend(f'    "{text[r * SIZE:(r + 1) * SIZE]}"' for r in range(SIZE))
    lines[-1] += ";"
    return "\n".join(lines) + "\n"


def main(argv):
    if argv[1:] not in ([], ["--cpp"]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    maps = [build(k) for k in range(len(TABLE))]
    failed = False
    for row, text in zip(TABLE, maps):
        broken = broken_rules(text, row)
        if broken:
            print(f"make_maps: map {row[0]} breaks: {', '.join(broken)}", file=sys.stderr)
            failed = True
    if failed:
        return 1
    if argv[1:] == ["--cpp"]:
        sys.stdout.write(cpp_source(maps))
        return 0
    for row, text in zip(TABLE, maps):
        number, ball = row[0], row[1]
        print(f"map {number}: {STYLES[number - 1][1]}")
        for r in range(SIZE):
            print("  " + " ".join(text[r * SIZE:(r + 1) * SIZE]))
        print("  " + ", ".join(f"{k} {v}" for k, v in figures(text, ball).items()))
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
