#!/usr/bin/python3
"""Makes the ten built-in maze maps, checks every rule on them and prints them.

Usage: tools/make_maps.py          print the maps and their figures
       tools/make_maps.py --cpp    print the C++ source of src/game/level_maps.cpp

Before printing, every map is checked against tools/map_rules.py: the rules of
the map format and the map's row of its TABLE (ball start, robot marks, robots
by cycle, wall cells). Change a map's figures there, and in the same table of
tests/rules/test_maps.cpp.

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

from map_rules import (CELL, LAST, MARKS, SIZE, TABLE, around, broken_rules, cell_distances,
                       figures, near, rows, start_roll, start_trap)

NODES = [(x, y) for y in range(1, LAST, 2) for x in range(1, LAST, 2)]
PASSAGES = [(x, y) for y in range(1, LAST) for x in range(1, LAST) if (x + y) % 2]
CENTRE = (9, 9)


def ends(p):
    x, y = p
    return ((x - 1, y), (x + 1, y)) if x % 2 == 0 else ((x, y - 1), (x, y + 1))


def other_end(p, node):
    a, b = ends(p)
    return b if a == node else a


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


# ---------------------------------------------------------------- the robot marks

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


def text_of(grid):
    return "".join("".join(row) for row in grid)


SPACING = 4  # corridor steps at least between a moved mark and every other

# Starts that the start rule passes but the solver's sweep (tools/solve_levels.py sweep) found
# lost whatever a person does, every key sequence over the first eight junctions tried: the
# mark of the robot that caught the ball, moved as a trapping mark is. By map number.
CAUGHT_AFTER_THE_RULE = {
    5: [(14, 5)],  # level 35 seeds 35 and 46: the 1 caught the ball in frame 49
    9: [(8, 17),  # levels 39 and 49, seeds 19, 31, 2 and 35: the 3, in frames 73 to 109
        (5, 13),  # levels 49 and 59, seeds 12 and 33, once the 3 had moved: the $, frame 85
        (3, 3)],  # level 49 seed 3, once those had moved: the $, in frame 252
    6: [(5, 13),  # level 56 seed 47: the 4 caught the ball in frame 144
        (3, 13)],  # level 56 seed 20, once the 4 had moved: the 1, in frame 181
}


def untrap_start(grid, ball, also=()):
    """Moves the fewest marks that let the robots trap the ball before a person can steer
    (map_rules.start_trap), cycle by cycle: the marks of the cycle whose removal frees the start
    (else the nearest to the ball, until it is free) are lifted, then each goes to the free place
    farthest, by corridor, from the ball and the other marks where the start stays free.
    Returns a line for every mark moved."""
    moved = []
    path, junction = start_roll(rows(text_of(grid)), ball)[:2]
    rolled = {(x // CELL, y // CELL) for x, y in path + [junction]} | {ball}
    for cycle, mark in enumerate(MARKS):
        from_ball = cell_distances(grid, ball)
        from_roll = {}
        for cell in rolled:
            for c, d in cell_distances(grid, cell).items():
                from_roll[c] = min(from_roll.get(c, d), d)
        lifted = [c for c in also if grid[c[1]][c[0]] == mark]
        for c in lifted:
            grid[c[1]][c[0]] = "."
        while start_trap(text_of(grid), ball, cycle):
            mine = sorted(((x, y) for y in range(SIZE) for x in range(SIZE) if grid[y][x] == mark),
                          key=lambda c: (from_ball[c], c[1], c[0]))

            def frees(c):
                grid[c[1]][c[0]] = "."
                free = not start_trap(text_of(grid), ball, cycle)
                grid[c[1]][c[0]] = mark
                return free

            culprit = next((c for c in mine if frees(c)), mine[0])
            grid[culprit[1]][culprit[0]] = "."
            lifted.append(culprit)
        for culprit in lifted:
            taken = [(x, y) for y in range(SIZE) for x in range(SIZE) if grid[y][x] in MARKS]
            apart = {c: SIZE * SIZE for c in from_roll}
            for t in taken:
                for c, d in cell_distances(grid, t).items():
                    apart[c] = min(apart[c], d)
            places = sorted((c for c in from_roll if grid[c[1]][c[0]] == "."
                             and c not in lifted and c not in also
                             and apart[c] >= SPACING),
                            key=lambda c: (-from_roll[c], c[1], c[0]))
            for place in places:
                grid[place[1]][place[0]] = mark
                if not start_trap(text_of(grid), ball, cycle):
                    moved.append(f"{mark} from {culprit} to {place}")
                    break
                grid[place[1]][place[0]] = "."
            else:
                raise ValueError(f"no place for the {mark} from {culprit} that frees the start")
    return moved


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
    moved = untrap_start(grid, ball, CAUGHT_AFTER_THE_RULE.get(number, ()))
    return text_of(grid), moved


# ---------------------------------------------------------------- output

def cpp_source(maps):
    lines = ["// Generated by tools/make_maps.py --cpp: change the tool, not this file.",
             '#include "game/maps.h"', "",
             "const char level_maps[MAP_TEXT_LENGTH + 1] ="]
    for index, text in enumerate(maps):
        lines.append(f"    // {index + 1}: {STYLES[index][1]}")
        lines.extend(f'    "{line}"' for line in rows(text))
    lines[-1] += ";"
    return "\n".join(lines) + "\n"


def main(argv):
    if argv[1:] not in ([], ["--cpp"]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    maps, moved = zip(*(build(k) for k in range(len(TABLE))))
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
        for line in rows(text):
            print("  " + " ".join(line))
        print("  " + ", ".join(f"{k} {v}" for k, v in figures(text, ball).items()))
        if moved[number - 1]:
            print("  moved to free the start: " + "; ".join(moved[number - 1]))
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
