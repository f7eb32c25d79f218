// The solver's figures must be the ones the ordinary replay gives for its script: a
// state the search forgot to save and restore, or a wrong countdown, shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/level.h"
#include "person.h"
#include "solver.h"

namespace {

struct Case {
  int level;
  std::uint32_t seed;
  int robots;
};
// One level of each cycle, over several maps.
const Case cases[] = {{3, 2, 4}, {14, 5, 8}, {25, 1, 11}, {36, 9, 13}, {47, 4, 14}, {58, 6, 18}};

// A player's keys, replayed by the ordinary rules, end as the player reported, and it
// pressed nothing before its reaction.
void expect_replays_as_reported(const Case& c, const Solution& p, int reaction) {
  Replay r = replay_level(c.level, c.seed, p.keys);
  EXPECT_EQ(r.result, p.won ? p.seconds_left : RESULT_LIFE_LOST);
  EXPECT_EQ(r.frames, p.frames);
  EXPECT_EQ(r.robots_left, p.robots_left);
  int first = first_key_frame(p.keys);
  EXPECT_TRUE(first == 0 || first >= reaction) << "a key in frame " << first;
}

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
    expect_replays_as_reported(c, p, REACTION_FRAMES);
    won += p.won;
  }
  // It must not play perfectly, or it shows nothing the solver does not.
  EXPECT_LT(won, static_cast<int>(std::size(cases)));
}

// The person-like player: its keys replay to the end it reports, it presses nothing before
// its reaction and holds every arrow at least PERSON_HOLD_MIN frames, and it plays the same
// way every time (its generator is its own, seeded from the level and the seed).
const Case person_cases[] = {{1, 2, 3}, {2, 2, 4}, {3, 1, 4}, {25, 1, 11}, {47, 4, 14}};

TEST(Solver, ThePersonLikePlayersScriptsReplayToTheSameEnd) {
  int won = 0;
  for (const Case& c : person_cases) {
    for (int reaction : PERSON_REACTIONS) {
      SCOPED_TRACE("level " + std::to_string(c.level) + " seed " + std::to_string(c.seed) +
                   " reaction " + std::to_string(reaction));
      Solution p = play_person(c.level, c.seed, reaction);
      EXPECT_EQ(p.robots, c.robots);
      expect_replays_as_reported(c, p, reaction);
      for (size_t i = 0; i + 1 < p.keys.size(); i++)  // the last run may be cut by the end
        if (p.keys[i].flags != 0) {
          EXPECT_GE(p.keys[i].frames, PERSON_HOLD_MIN);
        }
      EXPECT_EQ(format_keys(play_person(c.level, c.seed, reaction).keys), format_keys(p.keys));
      won += p.won;
    }
  }
  EXPECT_GT(won, 0);  // it does win some
}

// What the model promises, choice by choice, on a clock that stalls so that some frames
// go undrawn: it looks only at pictures the screen showed, the latest one at least its
// reaction old, the reaction jittered over its whole range, and holds each arrow between
// its least and most frames.
TEST(Solver, ThePersonLikePlayerActsOnlyOnDrawnPicturesAReactionOld) {
  std::set<int> jitters, holds;
  for (const Case& c : person_cases) {
    for (int reaction : PERSON_REACTIONS) {
      SCOPED_TRACE("level " + std::to_string(c.level) + " seed " + std::to_string(c.seed) +
                   " reaction " + std::to_string(reaction));
      PersonWatch watch{7, 40, {}, {}};
      Solution p = play_person(c.level, c.seed, reaction, &watch);
      const std::vector<int>& drawn = watch.drawn;
      // The stalls are in the poll, whose time the countdown leaves out, so this play's
      // countdown is not the replay's: the other test holds the plays to their replays.
      ASSERT_LT(drawn.size(), static_cast<size_t>(p.frames)) << "no frame went undrawn";
      ASSERT_FALSE(watch.choices.empty());
      for (const PersonChoice& choice : watch.choices) {
        SCOPED_TRACE("the choice in frame " + std::to_string(choice.frame));
        EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(), choice.seen_frame))
            << "it saw the state after " << choice.seen_frame << " polls, which was never drawn";
        EXPECT_GE(choice.reaction, reaction);
        EXPECT_LE(choice.reaction, reaction + PERSON_REACTION_JITTER);
        EXPECT_LE(choice.seen_frame, choice.frame - choice.reaction) << "it saw ahead";
        // The latest picture it could have seen: none drawn between that and its reaction.
        auto later = std::upper_bound(drawn.begin(), drawn.end(), choice.seen_frame);
        EXPECT_TRUE(later == drawn.end() || *later > choice.frame - choice.reaction)
            << "it used an older picture than the one drawn after " << *later << " polls";
        EXPECT_GE(choice.hold, PERSON_HOLD_MIN);
        EXPECT_LE(choice.hold, PERSON_HOLD_MAX);
        jitters.insert(choice.reaction - reaction);
        holds.insert(choice.hold);
      }
    }
  }
  EXPECT_EQ(jitters.size(), PERSON_REACTION_JITTER + 1u) << "the jitter does not vary";
  EXPECT_EQ(holds.size(), static_cast<size_t>(PERSON_HOLD_MAX - PERSON_HOLD_MIN + 1))
      << "the holds do not vary";
}

}  // namespace
