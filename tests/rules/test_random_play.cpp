// Random keys over many levels and seeds, with every frame checked by PlayWatch.
// ./test plays a short run; QUANDRIX_PLAY_FRAMES asks for a longer one, for example
//   QUANDRIX_PLAY_FRAMES=2000000 build/tests/rules_tests --gtest_filter='RandomPlay.*'
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "fakes.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "input/keyboard.h"
#include "robust/play_watch.h"

namespace {

long frames_wanted() {
  const char* text = std::getenv("QUANDRIX_PLAY_FRAMES");
  long frames = text != nullptr ? std::atol(text) : 0;
  return frames > 0 ? frames : 100000;
}

// A key-masher: some arrows held for a while, then others; now and then nothing, and
// very rarely Escape. Levels and cycles are picked at random so that every map meets
// every robot set.
struct Masher {
  std::mt19937_64 rng;
  int flags = 0;
  int left = 0;

  explicit Masher(std::uint64_t seed) : rng(seed) {}
  int next() {
    if (rng() % 60000 == 0) return -1;
    if (left == 0) {
      flags = rng() % 3 == 0 ? 0 : static_cast<int>(rng() % 16);
      left = 1 + static_cast<int>(rng() % 40);
    }
    left--;
    return flags;
  }
};

TEST(RandomPlay, EveryFrameOfRandomLevelsKeepsTheRules) {
  const long wanted = frames_wanted();
  PlayWatch watch;
  std::string problem;
  long levels = 0, wins = 0, lost_balls = 0, escapes = 0;
  std::uint32_t seed = 0;
  int level = 0;
  long frame_in_level = 0;
  const auto started = std::chrono::steady_clock::now();

  while (watch.frames() < wanted && problem.empty()) {
    seed++;
    Masher keys(0x51ed0000u + seed);
    level = 1 + static_cast<int>(keys.rng() % 70);
    fake::reset();
    mt_seed(seed);
    level_number = level;
    lives = 9;
    frame_in_level = 0;
    int last_poll = 0;
    watch.begin_level();
    fake::poll = [&] {
      std::string found = watch.check();
      if (!found.empty() && problem.empty()) problem = found;
      frame_in_level++;
      last_poll = problem.empty() ? keys.next() : -1;  // stop the level at the first fault
      return last_poll;
    };
    int result = 0;
    try {
      result = play_level();
    } catch (const FatalError& error) {
      problem = std::string("fatal error in play: ") + error.what();
    }
    if (problem.empty()) problem = watch.finish(result, last_poll);
    levels++;
    wins += result > 0;
    escapes += result == -1;  // lives are 9 at every start, so -1 is only ever Escape
    lost_balls += !ball.active;
  }
  ASSERT_EQ(problem, "") << "seed " << seed << ", level " << level << ", frame " << frame_in_level;

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "[ random play ] " << watch.frames() << " frames, " << levels << " levels (seeds 1-"
            << seed << "): " << wins << " won, " << lost_balls << " balls lost, " << escapes
            << " left with Escape, the rest out of time; "
            << "highest discus_count " << watch.max_discus_count() << ", most robots "
            << watch.max_robot_count() << "; " << seconds << " s\n";
  EXPECT_GE(watch.frames(), wanted);
  EXPECT_GT(levels, 10);
}

}  // namespace
