#!/usr/bin/python3
"""Runs the level solver (build/tests/solve_level) over many levels and seeds, one
process per level and seed, as many at once as there are processors.

  tools/solve_levels.py solve LEVELS [--seeds SEEDS] [--beam N]
      winning plays as lines of tests/rules/pinned_plays.txt, on standard output
  tools/solve_levels.py pin
      re-pins tests/rules/pinned_plays.txt: replays every play under the rules as they
      are now, with any key before frame REACTION_FRAMES let go, finds a new winning play
      for a level whose pinned win no longer wins (or that has none), rewrites the table
      and prints every play whose line changed
  tools/solve_levels.py sweep [LEVELS] [--seeds SEEDS] [--beam N] [--out docs/solver_sweep]
      the solver alone on every level and seed (default 1-60, seeds 1-50): a start lost is
      tried at ten times the effort, one lost at both has every key sequence over its first
      junctions tried; writes OUT.md (the table and every loss with its frame and cause)
  tools/solve_levels.py report [--seeds SEEDS] [--beam N] [--out docs/difficulty]
      every level 1 to 60 on every seed, the solver against the reference player:
      writes OUT.tsv (the figures), OUT.md (the table) and OUT.png (the plot)

LEVELS and SEEDS are "7", "1-60" or "1,5,9". Options: --build DIR (default build),
--jobs N (default: the processors). Progress goes to standard error.
"""
import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import map_rules
from map_rules import REACTION_FRAMES

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests/rules/pinned_plays.txt"
LEVELS = 60
MAPS = 10
SOLVE_BEAM = 48          # the solver's usual effort: states kept at each junction depth
UNWINNABLE_FACTOR = 10   # a level is unwinnable only if no seed is won at ten times that
PIN_SEEDS = 8            # seeds tried, from the level's own, when a level needs a new win


def numbers(text):
    out = []
    for part in text.split(","):
        a, _, b = part.partition("-")
        out.extend(range(int(a), int(b or a) + 1))
    return out


def build_solver(build):
    if not (Path(build) / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "--target", "solve_level", "-j2"], check=True,
                   stdout=subprocess.DEVNULL)
    return str(Path(build) / "tests/solve_level")


def run_all(jobs, tasks, label):
    """Runs each argument list as a solver process, jobs at a time; returns (task, stdout, status)
    in the order of the tasks."""
    start = time.monotonic()
    results = []
    with ThreadPoolExecutor(jobs) as pool:
        futures = [(t, pool.submit(subprocess.run, t, capture_output=True, text=True))
                   for t in tasks]
        for done, (task, future) in enumerate(futures, 1):
            result = future.result()
            if result.returncode not in (0, 1) or result.stderr.strip():
                sys.stderr.write(result.stderr)
            if sys.stderr.isatty() or done == len(tasks):
                print(f"\r{label}: {done}/{len(tasks)}, {time.monotonic() - start:.0f} s", end="",
                      file=sys.stderr, flush=True)
            results.append((task, result.stdout.strip(), result.returncode))
    print(file=sys.stderr)
    return results


# ---------------------------------------------------------------- the pinned plays

def parse(line):
    """(level, seed, result, frames, digest, keys, checkpoints) of a table line, or None."""
    text = line.split("#", 1)[0].strip()
    if not text:
        return None
    head, _, checkpoints = text.partition("|")
    fields = head.split(None, 5)
    level, seed, result, frames, digest = (int(f) for f in fields[:5])
    return (level, seed, result, frames, digest,
            (fields[5] if len(fields) > 5 else "").strip(), checkpoints.split())


def after_reaction(keys):
    """The key script with nothing held before frame REACTION_FRAMES, as a person plays."""
    runs, frame = [], 1
    for word in keys.split():
        letters = word.rstrip("0123456789")
        frames = int(word[len(letters):])
        idle = min(frames, max(0, REACTION_FRAMES - frame))
        frame += frames
        for what, n in ((".", idle), (letters, frames - idle)):
            if n and runs and runs[-1][0] == what:
                runs[-1][1] += n
            elif n:
                runs.append([what, n])
    return " ".join(f"{what}{n}" for what, n in runs)


def outcome(play):
    level, seed, result, frames = play[:4]
    return f"won with {result} s left" if result > 0 else "lost", frames


def describe(play):
    text, frames = outcome(play)
    return f"{text} after {frames} frames"


def pin(args):
    solver = build_solver(args.build)
    lines = TABLE.read_text().splitlines()
    header = [line for line in lines if not parse(line)]
    plays = [(parse(line), line.partition("#")[2].strip()) for line in lines if parse(line)]

    # Every play as the rules replay it now, with no key before a person could press one.
    tasks = [[solver, "--replay", str(p[0]), str(p[1]), after_reaction(p[5])] for p, _ in plays]
    kept, retry, changed, found = [], {}, 0, 0
    for (old, comment), (_, out, _) in zip(plays, run_all(args.jobs, tasks, "replaying")):
        new = parse(out)
        if new == old:
            kept.append((new, comment))
            continue
        changed += 1
        what = "OUTCOME CHANGED" if outcome(old) != outcome(new) else "same outcome, other frames"
        print(f"level {old[0]} seed {old[1]}: {what}: {describe(old)} -> {describe(new)}")
        if old[2] > 0 and new[2] <= 0:
            retry.setdefault(old[0], []).append(old[1])  # a pinned win lost: find another
        else:
            kept.append((new, comment))

    # A level without a winning play gets one: the seed of the lost win first, then the
    # level's own.
    won = {p[0] for p, _ in kept if p[2] > 0}
    needed = {level: retry.get(level, []) + list(range(level, level + PIN_SEEDS))
              for level in range(1, LEVELS + 1) if level not in won}
    for round_ in range(PIN_SEEDS):
        if not needed:
            break
        tasks = [[solver, str(level), str(seeds[round_]), str(args.beam)]
                 for level, seeds in needed.items()]
        for task, out, status in run_all(args.jobs, tasks, f"solving, round {round_ + 1}"):
            if status == 0:
                play = parse(out)
                kept.append((play, ""))
                del needed[play[0]]
                found += 1
                print(f"level {play[0]} seed {play[1]}: new winning play: {describe(play)}")
    for level, seeds in needed.items():
        print(f"level {level}: NO WINNING PLAY found (seeds {seeds[0]}...{seeds[PIN_SEEDS - 1]})")

    kept.sort(key=lambda pc: (pc[0][0], pc[0][1]))
    body = [format_line(p) + (f"  # {c}" if c else "") for p, c in kept]
    TABLE.write_text("\n".join(header + body) + "\n")
    wins = len({p[0] for p, _ in kept if p[2] > 0})
    print(f"{changed} of {len(plays)} pinned plays replay differently, {found} new winning plays; "
          f"{len(kept)} pinned, levels with a winning play: {wins} of {LEVELS}")
    return 0 if wins == LEVELS else 1


def format_line(p):
    keys = f" {p[5]}" if p[5] else ""
    return f"{p[0]} {p[1]} {p[2]} {p[3]} {p[4]}{keys} |" + "".join(f" {c}" for c in p[6])


def solve(args):
    solver = build_solver(args.build)
    tasks = [[solver, str(level), str(seed), str(args.beam)] for level in numbers(args.levels)
             for seed in numbers(args.seeds)]
    for _, out, _ in run_all(args.jobs, tasks, "solving"):
        print(out, flush=True)
    return 0


# ---------------------------------------------------------------- the long sweep

FIRST_DECISIONS = 8  # junctions tried exhaustively, after the reaction, on a start lost at both


def sweep(args):
    """The solver alone on every level and seed; a start it loses is tried at ten times the
    effort, and one lost at both has every key sequence over its first junctions tried."""
    solver = build_solver(args.build)
    levels, seeds = numbers(args.levels), numbers(args.seeds)
    start = time.monotonic()
    rows = {}
    for beam in (args.beam, args.beam * UNWINNABLE_FACTOR):
        todo = [(level, seed) for level in levels for seed in seeds
                if beam == args.beam or not rows[(level, seed, args.beam)][0]]
        tasks = [[solver, "--sweep", str(level), str(seed), str(beam)] for level, seed in todo]
        for task, out, status in run_all(args.jobs, tasks, f"sweep at beam {beam}"):
            if status != 0:
                raise SystemExit(f"solve_level failed: {' '.join(task)}")
            f = out.split("\t")
            loss = f[6] if len(f) > 6 else ""
            rows[(int(f[0]), int(f[1]), beam)] = (f[2] == "1", int(f[3]), loss)
    lost = [(level, seed) for level in levels for seed in seeds
            if not rows[(level, seed, args.beam)][0]
            and not rows[(level, seed, args.beam * UNWINNABLE_FACTOR)][0]]
    tasks = [[solver, "--first", str(level), str(seed), str(FIRST_DECISIONS)]
             for level, seed in lost]
    survivors = {(int(t[2]), int(t[3])): int(out) for t, out, _ in
                 run_all(args.jobs, tasks, "first decisions, exhaustively")} if tasks else {}
    took = time.monotonic() - start
    big = args.beam * UNWINNABLE_FACTOR
    lines = [f"# The solver on levels {args.levels}, seeds {args.seeds}", "",
             f"No key before frame {REACTION_FRAMES}. Beam {args.beam} (its default effort); a "
             f"start it loses is tried again at beam {big}. Made by", "",
             f"    tools/solve_levels.py sweep {args.levels} --seeds {args.seeds}"
             + (f" --beam {args.beam}" if args.beam != SOLVE_BEAM else ""), "",
             f"in {took:.0f} s with {args.jobs} process{'es' if args.jobs != 1 else ''}.", "",
             f"| level | won at beam {args.beam} | won at beam {big} too | mean time left, s |",
             "|---|---|---|---|"]
    for level in levels:
        won = [rows[(level, seed, args.beam)] for seed in seeds]
        again = sum(rows[(level, seed, big)][0] for seed in seeds if (level, seed, big) in rows)
        left = [w[1] for w in won if w[0]]
        lines.append(f"| {level} | {sum(w[0] for w in won)}/{len(seeds)} | "
                     f"{sum(w[0] for w in won) + again}/{len(seeds)} | "
                     f"{statistics.mean(left) if left else 0:.1f} |")
    lines += ["", f"Starts lost at beam {args.beam}, with the frame and cause of the longest play:"
              + ("" if any(not rows[(lv, sd, args.beam)][0] for lv in levels for sd in seeds)
                 else " none"), ""]
    for level in levels:
        for seed in seeds:
            won, _, loss = rows[(level, seed, args.beam)]
            if won:
                continue
            again = rows[(level, seed, big)]
            line = f"- level {level} seed {seed}: {loss}; at beam {big}: "
            line += "won" if again[0] else again[2]
            if (level, seed) in survivors:
                line += (f"; key sequences over the first {FIRST_DECISIONS} junctions that keep "
                         f"the ball going: {survivors[(level, seed)]}")
            lines.append(line)
    forced = [k for k, v in survivors.items() if v == 0]
    lines += ["", "Starts lost whatever a person does (for the start rule): "
              + (", ".join(f"level {lv} seed {sd}" for lv, sd in forced) or "none")]
    Path(f"{args.out}.md").write_text("\n".join(lines) + "\n")
    print(f"sweep: {len(levels) * len(seeds)} starts in {took:.0f} s, {len(lost)} lost at both "
          f"efforts; wrote {args.out}.md", file=sys.stderr)
    return 0 if not lost else 1


# ---------------------------------------------------------------- the difficulty report

# The person-like player's reactions (tests/rules/person.h): milliseconds and frames of 16 ms.
PERSON_REACTIONS = ((150, 9), (200, 13), (300, 19))
FIELDS = ("level", "seed", "robots", "won", "seconds", "left", "frames", "nodes",
          "ref_won", "ref_seconds", "ref_left") + tuple(
              f"p{ms}_{k}" for ms, _ in PERSON_REACTIONS for k in ("won", "seconds", "left"))


def measure(solver, jobs, levels, seeds, beam, label):
    tasks = [[solver, "--report", str(level), str(seed), str(beam)]
             for level in levels for seed in seeds]
    rows = []
    for task, out, status in run_all(jobs, tasks, label):
        if status != 0:
            raise SystemExit(f"solve_level failed: {' '.join(task)}")
        rows.append(dict(zip(FIELDS, (int(v) for v in out.split("\t")))))
    return rows


def summarise(rows):
    by_level = {}
    for r in rows:
        by_level.setdefault(r["level"], []).append(r)
    out = []
    for level in sorted(by_level):
        rs = by_level[level]
        wins = [r["seconds"] for r in rs if r["won"]]
        ref = [r["ref_seconds"] for r in rs if r["ref_won"]]
        out.append({
            "level": level, "map": (level - 1) % MAPS + 1, "cycle": (level - 1) // MAPS,
            "robots": rs[0]["robots"],
            "win": len(wins) / len(rs), "seconds": statistics.mean(wins) if wins else 0.0,
            "min_seconds": min(wins) if wins else 0,
            "ref_win": len(ref) / len(rs), "ref_seconds": statistics.mean(ref) if ref else 0.0,
            "ref_left": statistics.mean(r["ref_left"] for r in rs),
            "nodes": statistics.mean(r["nodes"] for r in rs), "runs": len(rs)})
        for ms, _ in PERSON_REACTIONS:
            won = [r[f"p{ms}_seconds"] for r in rs if r[f"p{ms}_won"]]
            out[-1][f"p{ms}_win"] = len(won) / len(rs)
            out[-1][f"p{ms}_seconds"] = statistics.mean(won) if won else 0.0
            out[-1][f"p{ms}_left"] = statistics.mean(r[f"p{ms}_left"] for r in rs)
    return out


def built_in_maps():
    """The ten maps as the game has them, from src/game/level_maps.cpp."""
    text = (ROOT / "src/game/level_maps.cpp").read_text().split("=", 1)[1]
    joined = "".join(line.strip().strip('";') for line in text.splitlines()
                     if line.strip().startswith('"'))
    return [joined[k * map_rules.SIZE ** 2:(k + 1) * map_rules.SIZE ** 2] for k in range(MAPS)]


def level_features(maps, level):
    """What makes a level hard for a person: how many robots, how long the corridors between
    choices are (cells, on average), and the start: the frame of the first choice after a
    person's reaction, how many of its ways no robot can reach first (map_rules.start_trap),
    and the corridor cells from the ball to the nearest robot."""
    number, ball = map_rules.TABLE[(level - 1) % MAPS][:2]
    cycle = (level - 1) // MAPS
    text = maps[number - 1]
    grid = map_rules.rows(text)
    robots = map_rules.robot_cells(grid, cycle)
    ends = [c for c in map_rules.floor_and_marks(grid)[0]
            if len(map_rules.cell_neighbours(grid, *c)) != 2]
    runs = []
    for end in ends:
        for step in map_rules.cell_neighbours(grid, *end):
            previous, c, length = end, step, 1
            while len(map_rules.cell_neighbours(grid, *c)) == 2:
                previous, c = c, next(d for d in map_rules.cell_neighbours(grid, *c)
                                      if d != previous)
                length += 1
            runs.append(length)
    reach = map_rules.robot_reach(grid, robots)
    path, (jx, jy), ways, first = map_rules.start_roll(grid, ball)
    free = 0
    for way in ways:
        dx, dy = map_rules.VECTORS[way]
        onward = [(jx + 2 * k * dx, jy + 2 * k * dy) for k in range(1, 14)]
        free += all(map_rules.nearest_reach(reach, x, y) > 2 * (t - 1)
                    for t, (x, y) in enumerate(path + onward, 1))
    from_ball = map_rules.cell_distances(grid, ball)
    return {"robots": len(robots), "corridor": statistics.mean(runs) if runs else 0.0,
            "first_choice": first, "free_ways": free, "ways": len(ways),
            "nearest": min(from_ball[r] for r in robots)}


def why_hard(features, level):
    f = features[level]
    median = {k: statistics.median(v[k] for v in features.values())
              for k in ("robots", "corridor", "first_choice", "nearest")}
    return (f"{f['robots']} robots (median {median['robots']:.0f}), corridors of "
            f"{f['corridor']:.1f} cells between choices (median {median['corridor']:.1f}), "
            f"first choice in frame {f['first_choice']} (median {median['first_choice']:.0f}) "
            f"with {f['free_ways']} of {f['ways']} ways out of the robots' reach, the nearest "
            f"robot {f['nearest']} cells from the ball (median {median['nearest']:.0f})")


def flagged(levels):
    """Levels that ask for a map change: no win at all, or a solver win rate under half the
    median of its cycle's ten maps."""
    out = {}
    for cycle in {s["cycle"] for s in levels}:
        ten = [s for s in levels if s["cycle"] == cycle]
        median = statistics.median(s["win"] for s in ten)
        for s in ten:
            if s["win"] == 0:
                out[s["level"]] = "no win on any seed"
            elif s["win"] < median / 2:
                out[s["level"]] = (f"won {s['win']:.0%}, "
                                   f"under half its cycle's median of {median:.0%}")
    return out


def person_parameters():
    """The person-like player's constants, as tests/rules/person.h states them."""
    text = (ROOT / "tests/rules/person.h").read_text()
    return {m[1]: int(m[2]) for m in re.finditer(r"constexpr int PERSON_(\w+) = (\d+);", text)}


def markdown(levels, rows_extra, seeds, beam, took, command, features):
    person = person_parameters()
    lines = [
        "# Level difficulty",
        "",
        f"Every level 1 to 60 on {len(seeds)} seeds ({seeds[0]}-{seeds[-1]}; "
        "the game seeds its generator once per run,",
        "so a seed samples the state a level may start from). "
        "The solver is a beam search over the",
        f"ball's junctions keeping {beam} states per depth (`tests/rules/solver.cpp`); "
        "the reference player",
        "turns toward a robot in line at a junction, "
        "keeps out of a corridor with a robot close ahead,",
        "and otherwise turns at random from its own generator. Both press no key before frame "
        f"{REACTION_FRAMES}",
        "(200 ms, a person's reaction). Time left is the countdown when the last robot went, "
        "averaged over",
        "the won seeds.",
        "",
        "The person-like player (`tests/rules/person.cpp`) is a model with stated parameters, "
        "not a",
        "calibration against people (there are no figures of people here): it sees the pieces "
        "only as",
        "the screen last showed them, a reaction late (150, 200 or 300 ms: 9, 13 or 19 frames, "
        f"plus 0 to {person['REACTION_JITTER']}",
        "frames of jitter drawn anew after each choice), holds an arrow "
        f"{person['HOLD_MIN']} to {person['HOLD_MAX']} frames, never runs the",
        "rules ahead, plans at most two junctions ahead assuming any robot may take any open "
        "way (it",
        f"wants {person['SAFE_FRAMES']} frames of margin), turns toward a robot in line when "
        "that is safe and otherwise toward",
        f"the nearest robot, and takes a random way at {person['MISTAKE_PERCENT']}% of its "
        "choices. Its generator is its own,",
        "seeded from the level and the seed. Made by",
        "",
        f"    {command}",
        "",
        f"in {took[0]:.0f} s on this machine with {took[3]} "
        f"process{'es' if took[3] != 1 else ''} "
        f"({took[1]:.0f} s of processor time; load average",
        f"{took[2]:.1f} at the end, the machine being shared). "
        "Plot: [difficulty.png](difficulty.png);",
        "figures per seed: [difficulty.tsv](difficulty.tsv).",
        "",
    ]
    flags = flagged(levels)
    for line in rows_extra:
        lines += [line, ""]
    lines += ["Hardest levels (by solver win rate, then time left):", ""]
    hardest = sorted(levels, key=lambda s: (s["win"], s["seconds"]))[:5]
    lines += [f"- level {s['level']} (map {s['map']}, {s['robots']} robots): "
              f"solver wins {s['win']:.0%}, "
              f"{s['seconds']:.1f} s left on average (least {s['min_seconds']} s); "
              "reference player wins "
              f"{s['ref_win']:.0%}, leaving {s['ref_left']:.1f} robots on average"
              for s in hardest]
    lines += ["", "Hardest levels for the person-like player (by its win rate at 200 ms, "
              "then the robots it leaves):", ""]
    for s in sorted(levels, key=lambda s: (s["p200_win"], -s["p200_left"]))[:5]:
        lines.append(f"- level {s['level']} (map {s['map']}): wins "
                     + ", ".join(f"{s[f'p{ms}_win']:.0%} at {ms} ms"
                                 for ms, _ in PERSON_REACTIONS)
                     + f", leaving {s['p200_left']:.1f} robots on average at 200 ms; "
                     + why_hard(features, s["level"]))
    lines += ["", "Levels that call for a map change "
              "(no win on any seed, or a solver win rate under half",
              "the median of its cycle): "
              + ("; ".join(f"level {k}, {v}" for k, v in sorted(flags.items())) or "none"),
              ""]
    lines += ["| level | map | robots | solver wins | time left, s | least left, s "
              "| reference wins | "
              "reference time left, s | reference robots left | states | "
              + " | ".join(f"person {ms} ms wins | time left, s" for ms, _ in PERSON_REACTIONS)
              + " |", "|---|---|---|---|---|---|---|---|---|---|" + "---|---|" * 3]
    for s in levels:
        won = f"{s['seconds']:.1f} | {s['min_seconds']}" if s["win"] else "- | -"
        ref = f"{s['ref_seconds']:.1f}" if s["ref_win"] else "-"
        lines.append(f"| {s['level']} | {s['map']} | {s['robots']} | {s['win']:.0%} | {won} "
                     f"| {s['ref_win']:.0%} | "
                     f"{ref} | {s['ref_left']:.1f} | {s['nodes']:.0f} | "
                     + " | ".join(f"{s[f'p{ms}_win']:.0%} | "
                                  + (f"{s[f'p{ms}_seconds']:.1f}" if s[f"p{ms}_win"] else "-")
                                  for ms, _ in PERSON_REACTIONS) + " |")
    return "\n".join(lines) + "\n"


def plot(levels, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    x = [s["level"] for s in levels]
    nan = float("nan")  # no point where no seed was won
    fig, (rate, left, robots) = plt.subplots(3, 1, figsize=(11, 9), sharex=True)
    for axis in (rate, left, robots):
        for cycle in range(1, LEVELS // MAPS):
            axis.axvline(cycle * MAPS + 0.5, color="0.85", linewidth=1)
        axis.grid(axis="y", color="0.92")
    rate.plot(x, [100 * s["win"] for s in levels], "o-", label="solver")
    rate.plot(x, [100 * s["ref_win"] for s in levels], "s-", label="reference player")
    for ms, _ in PERSON_REACTIONS:
        rate.plot(x, [100 * s[f"p{ms}_win"] for s in levels], ".-",
                  label=f"person-like, {ms} ms")
    rate.set_ylabel("levels won, % of seeds")
    rate.set_ylim(-5, 105)
    rate.legend(loc="center left")
    left.plot(x, [s["seconds"] if s["win"] else nan for s in levels], "o-", label="solver")
    left.plot(x, [s["ref_seconds"] if s["ref_win"] else nan for s in levels], "s",
              label="reference player")
    for ms, _ in PERSON_REACTIONS:
        left.plot(x, [s[f"p{ms}_seconds"] if s[f"p{ms}_win"] else nan for s in levels], ".",
                  label=f"person-like, {ms} ms")
    left.set_ylabel("time left when won, s (mean)")
    left.set_ylim(0, 60)
    left.legend(loc="lower left")
    robots.bar(x, [s["robots"] for s in levels], color="0.8", label="robots to clear")
    robots.plot(x, [s["ref_left"] for s in levels], "s-", color="C1",
                label="left by the reference player (mean)")
    robots.plot(x, [s["p200_left"] for s in levels], ".-", color="C3",
                label="left by the person-like player at 200 ms (mean)")
    robots.set_ylabel("robots")
    robots.set_xlabel("level (maps 1 to 10 in each cycle; lines between cycles)")
    robots.set_xticks(range(1, LEVELS + 1),
                      [str(v) if v % 5 == 0 or v == 1 else "" for v in range(1, LEVELS + 1)])
    robots.legend(loc="upper left")
    fig.suptitle(f"Quandrix: the solver, the reference player and the person-like player by "
                 f"level, {levels[0]['runs']} seeds each")
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def report(args):
    subprocess.run([str(ROOT / "scripts/deps"), "report"], check=True)
    solver = build_solver(args.build)
    seeds = numbers(args.seeds)
    start = time.monotonic()
    rows = measure(solver, args.jobs, range(1, LEVELS + 1), seeds, args.beam, "report")
    levels = summarise(rows)
    # Every seed lost at the usual effort is tried again at ten times it: a level is unwinnable
    # only if none of its seeds is won even then.
    lost = [(r["level"], r["seed"]) for r in rows if not r["won"]]
    tasks = [[solver, "--report", str(level), str(seed), str(args.beam * UNWINNABLE_FACTOR)]
             for level, seed in lost]
    again = ({(int(t[2]), int(t[3])): out.split("\t")[3] == "1"
              for t, out, _ in run_all(args.jobs, tasks, "lost seeds at ten times the effort")}
             if tasks else {})
    extra = [f"Seeds not won at beam {args.beam}, "
             f"and whether beam {args.beam * UNWINNABLE_FACTOR} wins them: " +
             (", ".join(f"level {level} seed {seed} ({'won' if again[(level, seed)] else 'lost'})"
                        for level, seed in lost) or "none")]
    unwinnable = [s["level"] for s in levels
                  if s["win"] == 0 and not any(again[(s["level"], seed)] for seed in seeds)]
    extra.append("Unwinnable levels (no seed won at either effort): "
                 + (", ".join(map(str, unwinnable)) or "none"))
    took = time.monotonic() - start
    cpu = resource.getrusage(resource.RUSAGE_CHILDREN)
    took = (took, cpu.ru_utime + cpu.ru_stime, os.getloadavg()[0], args.jobs)
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    with open(f"{out}.tsv", "w") as f:
        f.write("\t".join(FIELDS) + "\n")
        for r in rows:
            f.write("\t".join(str(r[k]) for k in FIELDS) + "\n")
    command = ("tools/solve_levels.py report"
               + (f" --seeds {args.seeds}" if args.seeds != "1-20" else "")
               + (f" --beam {args.beam}" if args.beam != SOLVE_BEAM else ""))
    maps = built_in_maps()
    features = {s["level"]: level_features(maps, s["level"]) for s in levels}
    Path(f"{out}.md").write_text(markdown(levels, extra, seeds, args.beam, took, command,
                                          features))
    plot(levels, f"{out}.png")
    print(f"report: {len(rows)} plays in {took[0]:.0f} s ({took[1]:.0f} s of processor time); "
          f"wrote {out}.tsv, {out}.md, {out}.png", file=sys.stderr)
    for s in sorted(levels, key=lambda s: (s["win"], s["seconds"]))[:5]:
        print(f"level {s['level']}: solver {s['win']:.0%} ({s['seconds']:.1f} s left), "
              f"reference {s['ref_win']:.0%}", file=sys.stderr)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("solve", "pin", "report", "sweep"))
    parser.add_argument("levels", nargs="?", default="1-60")
    parser.add_argument("--seeds", default=None)
    parser.add_argument("--beam", type=int, default=SOLVE_BEAM)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    args.seeds = args.seeds or {"report": "1-20", "sweep": "1-50"}.get(args.command, "1")
    args.out = args.out or str(ROOT / ("docs/solver_sweep" if args.command == "sweep"
                                       else "docs/difficulty"))
    return {"solve": solve, "pin": pin, "report": report, "sweep": sweep}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
