// The solver's command line; tools/solve_levels.py runs it, one process per level and seed.
// clang-format off
//   solve_level LEVEL SEED [BEAM]           a winning play, as a line of
//                                           tests/rules/pinned_plays.txt
//   solve_level --replay LEVEL SEED KEYS    that line for a play already found, as the
//                                           rules replay it now
//   solve_level --report LEVEL SEED BEAM    one row of figures, tab-separated:
//                                           level seed robots,
//                                           solver won seconds_left robots_left frames nodes,
//                                           reference won seconds_left robots_left,
//                                           then person won seconds_left robots_left
//                                           at each reaction of PERSON_REACTIONS
//   solve_level --sweep LEVEL SEED BEAM     the solver alone: level seed won
//                                           seconds_left frames nodes, and how it lost
//   solve_level --person LEVEL SEED REACTION
//                                           the person-like player: won seconds_left
//                                           robots_left frames keys
//   solve_level --first LEVEL SEED DECISIONS
//                                           how many key sequences over the first
//                                           junctions keep the ball going
// clang-format on
// Every script the solver gives out is checked by the ordinary replay first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "person.h"
#include "solver.h"

namespace {

constexpr int SOLVE_BEAM = 48;

int usage() {
  std::fprintf(stderr,
               "usage: solve_level LEVEL SEED [BEAM] | --replay LEVEL SEED KEYS | --report LEVEL "
               "SEED BEAM | --sweep LEVEL SEED BEAM | --person LEVEL SEED REACTION | --first LEVEL "
               "SEED DECISIONS\n");
  return 2;
}

// The replay must agree with the search, or the search's copy of the state missed something.
bool replay_agrees(int level, std::uint32_t seed, const Solution& s) {
  Replay r = replay_level(level, seed, s.keys);
  if (r.result == s.seconds_left && r.frames == s.frames) return true;
  std::fprintf(stderr,
               "solve_level: level %d seed %u: the replay gives result %d after %d frames, the "
               "search %d after %d\n",
               level, seed, r.result, r.frames, s.seconds_left, s.frames);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "--replay") == 0) {
    std::printf("%s\n",
                format_pinned(pin_play(std::atoi(argv[2]),
                                       static_cast<std::uint32_t>(std::atoll(argv[3])), argv[4]))
                    .c_str());
    return 0;
  }
  if (argc >= 5 && std::strcmp(argv[1], "--report") == 0) {
    int level = std::atoi(argv[2]);
    auto seed = static_cast<std::uint32_t>(std::atoll(argv[3]));
    Solution s = solve_level(level, seed, std::atoi(argv[4]));
    if (s.won && !replay_agrees(level, seed, s)) return 1;
    Solution p = play_reference(level, seed);
    if (p.won && !replay_agrees(level, seed, p)) return 1;
    std::printf("%d\t%u\t%d\t%d\t%d\t%d\t%d\t%ld\t%d\t%d\t%d", level, seed, s.robots, s.won,
                s.seconds_left, s.robots_left, s.frames, s.nodes, p.won, p.seconds_left,
                p.robots_left);
    // Then the person-like player at each reaction: won seconds_left robots_left.
    for (int reaction : PERSON_REACTIONS) {
      Solution person = play_person(level, seed, reaction);
      std::printf("\t%d\t%d\t%d", person.won, person.seconds_left, person.robots_left);
    }
    std::printf("\n");
    return 0;
  }
  if (argc >= 5 && std::strcmp(argv[1], "--sweep") == 0) {
    // The solver alone: level seed won seconds_left frames nodes, and how it lost if it did.
    int level = std::atoi(argv[2]);
    auto seed = static_cast<std::uint32_t>(std::atoll(argv[3]));
    Solution s = solve_level(level, seed, std::atoi(argv[4]));
    if (s.won && !replay_agrees(level, seed, s)) return 1;
    std::printf("%d\t%u\t%d\t%d\t%d\t%ld\t%s\n", level, seed, s.won, s.seconds_left, s.frames,
                s.nodes, s.loss.c_str());
    return 0;
  }
  if (argc >= 5 && std::strcmp(argv[1], "--person") == 0) {
    // The person-like player at one reaction: won seconds_left robots_left frames keys.
    int level = std::atoi(argv[2]);
    auto seed = static_cast<std::uint32_t>(std::atoll(argv[3]));
    Solution p = play_person(level, seed, std::atoi(argv[4]));
    std::printf("%d\t%d\t%d\t%d\t%s\n", p.won, p.seconds_left, p.robots_left, p.frames,
                format_keys(p.keys).c_str());
    return 0;
  }
  if (argc >= 5 && std::strcmp(argv[1], "--first") == 0) {
    // Every key sequence over the first DECISIONS junctions: how many keep the ball going.
    std::printf("%ld\n", surviving_starts(std::atoi(argv[2]),
                                          static_cast<std::uint32_t>(std::atoll(argv[3])),
                                          std::atoi(argv[4])));
    return 0;
  }
  if (argc < 3 || argv[1][0] == '-') return usage();
  int level = std::atoi(argv[1]);
  auto seed = static_cast<std::uint32_t>(std::atoll(argv[2]));
  int beam = argc > 3 ? std::atoi(argv[3]) : SOLVE_BEAM;
  if (level < 1 || beam < 1) return usage();
  Solution s = solve_level(level, seed, beam);
  if (!s.won) {
    std::printf("# level %d seed %u: no win at beam %d, best %d of %d robots left (%ld states)\n",
                level, seed, beam, s.robots_left, s.robots, s.nodes);
    return 1;
  }
  if (!replay_agrees(level, seed, s)) return 1;
  std::printf("%s\n", format_pinned(pin_play(level, seed, format_keys(s.keys))).c_str());
  return 0;
}
