// The solver's figures must be the ones the ordinary replay gives for its script: a
// state the search forgot to save and restore, or a wrong countdown, shows up here.
#include <gtest/gtest.h>

#include "game/level.h"
#include "solver.h"

namespace {

struct Case {
  int level;
  std::uint32_t seed;
  int robots;
};
// One level of each cycle, over several maps.
const Case cases[] = {{3, 2, 4}, {14, 5, 8}, {25, 1, 11}, {36, 9, 13}, {47, 4, 14}, {58, 6, 18}};

TEST(Solver, WinsAndItsScriptsReplayToTheSameEnd) {
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " seed " + std::to_string(c.seed));
    Solution s = solve_level(c.level, c.seed, 8);
    EXPECT_EQ(s.robots, c.robots);
    ASSERT_TRUE(s.won) << s.robots_left << " robots left";
    Replay r = replay_level(c.level, c.seed, s.keys);
    EXPECT_EQ(r.result, s.seconds_left);
    EXPECT_GT(r.result, 0);
    EXPECT_EQ(r.frames, s.frames);
    EXPECT_EQ(r.robots_left, 0);
    EXPECT_GE(first_key_frame(s.keys), REACTION_FRAMES);

    Solution again = solve_level(c.level, c.seed, 8);
    EXPECT_EQ(format_keys(again.keys), format_keys(s.keys));
    EXPECT_EQ(again.nodes, s.nodes);
  }
}

TEST(Solver, TheReferencePlayersScriptsReplayToTheSameEnd) {
  int won = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " seed " + std::to_string(c.seed));
    Solution p = play_reference(c.level, c.seed);
    Replay r = replay_level(c.level, c.seed, p.keys);
    EXPECT_EQ(r.result, p.won ? p.seconds_left : RESULT_LIFE_LOST);
    EXPECT_EQ(r.frames, p.frames);
    EXPECT_EQ(r.robots_left, p.robots_left);
    int first = first_key_frame(p.keys);
    EXPECT_TRUE(first == 0 || first >= REACTION_FRAMES) << "a key in frame " << first;
    won += p.won;
  }
  // It must not play perfectly, or it shows nothing the solver does not.
  EXPECT_LT(won, static_cast<int>(std::size(cases)));
}

}  // namespace
