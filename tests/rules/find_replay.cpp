// Searches for a key script that wins a level, for pinning as a replay test.
// Usage: find_replay LEVEL SEED
// Grows the script two cells of travel at a time, keeping the candidate that leaves
// the fewest robots with the ball alive, and backs up when every candidate loses it.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "input/keyboard.h"
#include "replay.h"

int main(int argc, char** argv) {
  int level = argc > 1 ? std::atoi(argv[1]) : 1;
  auto seed = static_cast<std::uint32_t>(argc > 2 ? std::atoll(argv[2]) : 1);
  std::mt19937 rng(seed * 7919u + static_cast<std::uint32_t>(level));
  const int choices[] = {0, ARROW_LEFT, ARROW_RIGHT, ARROW_UP, ARROW_DOWN};
  const int segment = 24;
  std::vector<std::vector<KeyRun>> segments;
  for (int attempts = 0; attempts < 20000; attempts++) {
    std::vector<KeyRun> prefix;
    for (auto& s : segments) prefix.insert(prefix.end(), s.begin(), s.end());
    std::vector<KeyRun> best;
    int best_left = 1 << 30;
    for (int k = 0; k < 24; k++) {
      int split = 1 + static_cast<int>(rng() % (segment - 1));
      std::vector<KeyRun> candidate{{choices[rng() % 5], split}, {choices[rng() % 5], segment - split}};
      std::vector<KeyRun> keys = prefix;
      keys.insert(keys.end(), candidate.begin(), candidate.end());
      Replay won = replay_level(level, seed, keys);
      if (won.result > 0 && won.result != 1000) {
        std::printf("%s\n# result %d, %d frames\n", format_keys(keys).c_str(), won.result, won.frames);
        return 0;
      }
      keys.push_back({-1, 1});  // stop right after the candidate to judge it
      Replay r = replay_level(level, seed, keys);
      if (r.ball_alive && r.robots_left < best_left) {
        best_left = r.robots_left;
        best = candidate;
      }
    }
    if (best.empty() || (int)segments.size() * segment > 60 * 1000 / 16) {
      if (!segments.empty()) segments.pop_back();
      if (!segments.empty() && rng() % 2) segments.pop_back();
    } else {
      segments.push_back(best);
    }
  }
  std::fprintf(stderr, "no winning script found\n");
  return 1;
}
