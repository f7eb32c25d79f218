/*
 * Plays whole levels through play_level against a fake clock, poll, display and sound output, and
 * checks the countdown, the results and the lives won or lost. The fake poll is the tests' way in:
 * play_level calls it once a frame, and it runs the test's at_frame hook before that frame's
 * rules. Hooks place pieces or change how far the clock jumps at each read, so a minute of play
 * needs no real waiting. SetUp must run before each play_level, since a level leaves its sounds,
 * lives, level number and frame count behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "audio/sound.h"
#include "board_fixture.h"
#include "fakes.h"
#include "game/level.h"
#include "game/random.h"
#include "gfx/text.h"

namespace {

// A ring the ball circles for ever, and one robot shut in a corridor of its own, so a
// level runs its whole countdown unless a test steps in.
const std::string sandbox = [] {
  // The drawing holds the ring, with the ball in column 1 of row 2. The robot's corridor is cut
  // into row 10, columns 2 to 8, which no floor joins to the ring.
  std::string map = drawn_map({
      "#######",
      "#.....#",
      "#*###.#",
      "#.....#",
      "#######",
  });
  for (int c = 2; c <= 8; c++) map[10 * BOARD_SIZE + c] = '.';
  map[10 * BOARD_SIZE + 5] = '$';
  return map;
}();

struct LevelRun {
  int frame = 0;
  std::function<void(int frame)> at_frame;  // runs inside the poll, before the frame's rules
  // The poll hands this back as the player's input; 0 leaves the ball unsteered.
  int keys = 0;
};

class Level : public testing::Test {
 protected:
  LevelRun run;
  void SetUp() override {
    fake::reset();
    run = LevelRun{};
    // A fixed seed makes the random numbers the same on every run.
    mt_seed(1);
    level_number = 1;
    lives = START_LIVES;
    fake::poll = [this] {
      // By its first poll play_level has already built the map for level_number, so the sandbox
      // has to replace it here. Built any earlier, it would be overwritten.
      if (run.frame == 0) build_level(sandbox.c_str(), 0);
      if (run.at_frame) run.at_frame(run.frame);
      run.frame++;
      return run.keys;
    };
  }
  std::vector<std::string> countdown() const {
    std::vector<std::string> texts;
    // The level's name is written on the left, so the right side alone gives the seconds.
    for (const HudWrite& w : fake::hud)
      if (w.side == HUD_RIGHT) texts.push_back(w.text);
    return texts;
  }
  int count_sound(int id) const { return std::count(fake::sounds.begin(), fake::sounds.end(), id); }
};

TEST_F(Level, AFullCountdownShowsEverySecondTicksTheLastTenAndEndsInTimeUp) {
  int result = play_level();
  EXPECT_EQ(result, RESULT_LIFE_LOST);
  EXPECT_EQ(lives, START_LIVES - 1);
  EXPECT_EQ(level_number, 1);
  ASSERT_FALSE(fake::hud.empty());
  EXPECT_EQ(fake::hud[0].side, HUD_LEFT);
  EXPECT_EQ(fake::hud[0].text, "LEVEL 1");
  std::vector<std::string> expected;
  for (int s = 60; s >= 0; s--) expected.push_back(std::to_string(s));
  EXPECT_EQ(countdown(), expected);
  EXPECT_EQ(count_sound(SOUND_TICK), 10);
  EXPECT_EQ(fake::sounds.back(), SOUND_TIMEUP);
  EXPECT_EQ(count_sound(SOUND_TIMEUP), 1);
  EXPECT_EQ(fake::lives_drawn, std::vector<int>{START_LIVES});
  // 60 s of 16 ms frames, every one drawn on a punctual clock
  EXPECT_NEAR(run.frame, 60000 / 16, 60000 / 16 / 10);
  EXPECT_EQ(fake::boards_drawn, run.frame + 1);  // plus the level start's full draw
}

TEST_F(Level, EachTickFollowsTheReadOutOfTenToOne) {
  play_level();
  std::vector<std::string> ticked_at;
  // Starts at 1 because the entry before each tick is read too. In the log "hud 1" is a write to
  // the right side.
  for (size_t i = 1; i < fake::log.size(); i++)
    if (fake::log[i] == "sound " + std::to_string(SOUND_TICK))
      ticked_at.push_back(fake::log[i - 1]);
  std::vector<std::string> expected;
  for (int s = 10; s >= 1; s--) expected.push_back("hud 1 " + std::to_string(s));
  EXPECT_EQ(ticked_at, expected);
  EXPECT_EQ(fake::log.back(), "sound " + std::to_string(SOUND_TIMEUP));
  EXPECT_EQ(fake::log[fake::log.size() - 2], "hud 1 0");
}

TEST_F(Level, PollTimeNeverCountsAgainstTheCountdown) {
  std::uint32_t polled = 0;
  run.at_frame = [&](int) {
    fake::now += 9;  // a slow poll: more than half of every frame
    polled += 9;
  };
  std::uint32_t start = fake::now;
  EXPECT_EQ(play_level(), RESULT_LIFE_LOST);
  // Takes the polls' own 9 ms out of the elapsed time, leaving what the countdown should have
  // seen.
  std::uint32_t played = fake::now - start - polled;
  EXPECT_GE(played, 60000u);
  EXPECT_LT(played,
            60000u + 3 * 17 + 2 * run.frame);  // only the clock reads around the poll may slip in
  // With 9 of a frame's 16 ms uncounted, about 7 ms count, which gives some 60000 / 7 = 8571
  // frames against the usual 3750.
  EXPECT_GT(run.frame, 60000 / 16 * 2);        // the frames really did take longer
}

// Taking the display's events can wait on the display server; that time is the frame's,
// so it must come before the poll's clock starts, once a frame.
TEST_F(Level, TheDisplaysEventsAreTakenBeforeEachPollAndCountAgainstTheCountdown) {
  int taken = 0;
  fake::take_events = [&] {
    fake::now += 9;
    taken++;
  };
  run.at_frame = [&](int frame) {
    // A failed ASSERT leaves just this lambda; the level plays on and the failure is still
    // reported.
    ASSERT_EQ(taken, frame + 1) << "before the poll of frame " << frame;
  };
  std::uint32_t start = fake::now;
  EXPECT_EQ(play_level(), RESULT_LIFE_LOST);
  EXPECT_EQ(taken, run.frame);
  // Here the 9 ms are not taken out of the elapsed time. If they went uncounted, the level would
  // last more than twice as long and break this bound.
  EXPECT_LT(fake::now - start, 60000u + 2 * 17 + 2 * run.frame);
}

TEST_F(Level, AStallOfOverASecondEndsTheLevelAsTimeUpShowingZero) {
  run.at_frame = [&](int) {
    // The empty check must come first, as back() needs at least one read-out. From then on each
    // clock read jumps two seconds, more than is left.
    if (!countdown().empty() && countdown().back() == "1") fake::step_per_read = 2000;
  };
  EXPECT_EQ(play_level(), RESULT_LIFE_LOST);
  EXPECT_EQ(countdown().back(), "0");  // the clock went past the end; the read-out stops at 0
  EXPECT_EQ(count_sound(SOUND_TICK), 10);
  EXPECT_EQ(fake::sounds.back(), SOUND_TIMEUP);
}

// Where the pieces are put by a case: the robot on the ball, or a discus on the robot.
void robot_on_ball() { place_robot(0, ball.x, ball.y); }
void robot_away_from_ball() { place_robot(0, centre(5), centre(2)); }
void discus_on_robot() {
  // Copies the robot's place, so the robot must be put down before this runs.
  discuses[0] = robots[0];
  discuses[0].direction = DIR_UP;
  discus_count = 1;
}
// One clock read now outlasts the whole 60 s countdown.
void time_runs_out() { fake::step_per_read = 61000; }

TEST_F(Level, OutcomesInTheirOrderOfPrecedence) {
  struct Case {
    const char* name;
    std::vector<void (*)()> setup;
    // The result is a RESULT_ code for a loss or the seconds left for a win. A game over puts
    // lives back to START_LIVES and the level to 1, which is why lives_after is 9 there.
    int lives_before, result, lives_after, level_after, last_sound;
  };
  const Case cases[] = {
      {"time up with the last robot destroyed",
       {robot_away_from_ball, discus_on_robot, time_runs_out},
       9,
       RESULT_LIFE_LOST,
       8,
       1,
       SOUND_TIMEUP},
      {"time up with the ball lost",
       {robot_on_ball, time_runs_out},
       9,
       RESULT_LIFE_LOST,
       8,
       1,
       SOUND_TIMEUP},
      {"ball lost with the last robot destroyed",
       {robot_on_ball, discus_on_robot},
       9,
       RESULT_LIFE_LOST,
       8,
       1,
       SOUND_BALL},
      {"ball lost on the last life", {robot_on_ball}, 1, RESULT_GAME_OVER, 9, 1, SOUND_BALL},
      {"time up on the last life",
       {robot_away_from_ball, time_runs_out},
       1,
       RESULT_GAME_OVER,
       9,
       1,
       SOUND_TIMEUP},
      {"won in the first second",
       {robot_away_from_ball, discus_on_robot},
       9,
       60,
       9,
       2,
       SOUND_ROBOT},
  };
  for (const Case& c : cases) {
    // Clears the sounds and the frame count of the case before. It also resets lives, so the
    // case's own value must be set after it.
    SetUp();
    lives = c.lives_before;
    run.at_frame = [&](int frame) {
      if (frame == 0)
        for (auto step : c.setup) step();
    };
    EXPECT_EQ(play_level(), c.result) << c.name;
    EXPECT_EQ(lives, c.lives_after) << c.name;
    EXPECT_EQ(level_number, c.level_after) << c.name;
    EXPECT_EQ(fake::sounds.back(), c.last_sound) << c.name;
    // Time up outranks a lost ball and both outrank a win, so a loss makes one of the two sounds
    // and a win makes neither.
    EXPECT_EQ(count_sound(SOUND_TIMEUP) + count_sound(SOUND_BALL),
              c.last_sound == SOUND_ROBOT ? 0 : 1)
        << c.name;
    EXPECT_EQ(run.frame, 1) << c.name;
  }
}

TEST_F(Level, AWinReturnsTheSecondsShown) {
  run.at_frame = [&](int frame) {
    if (frame == 0) {
      robot_away_from_ball();
      discus_on_robot();
      fake::step_per_read = 23000;  // 23 s pass outside the poll
    }
  };
  // 60 - 23 = 37.
  EXPECT_EQ(play_level(), 37);
}

TEST_F(Level, WinsAddPrimeFactorsLessOneUpToTheCap) {
  struct Case {
    int level, lives_before, lives_after;
  };
  // The bonus comes from the level reached, not the one won: winning 7 reaches 8 = 2 * 2 * 2, so 3
  // - 1 = 2 lives. Winning 15 would add 3, but 44 stops at the cap of 45. The first row must name
  // Case, as the list takes its type from it.
  for (Case c : {Case{1, 9, 9},
                 {3, 9, 10},
                 {7, 9, 11},
                 {7, 44, 45},
                 {15, 44, 45},
                 {15, 45, 45},
                 {31, 45, 45},
                 {63, 20, 25},
                 {8, 1, 2}}) {
    SetUp();
    level_number = c.level;
    lives = c.lives_before;
    run.at_frame = [&](int frame) {
      if (frame == 0) {
        robot_away_from_ball();
        discus_on_robot();
      }
    };
    EXPECT_GT(play_level(), 0);
    EXPECT_EQ(level_number, c.level + 1);
    EXPECT_EQ(lives, c.lives_after) << "winning level " << c.level;
  }
}

TEST_F(Level, CountPrimeFactorsWithMultiplicity) {
  struct Case {
    int n, factors;
  };
  // Numbers below 2 have no factors. 2147483647 is prime and the largest 32-bit int, so a trial
  // division that squares its divisor in an int would overflow before reaching the end.
  for (Case c : {Case{-5, 0},
                 {0, 0},
                 {1, 0},
                 {2, 1},
                 {3, 1},
                 {4, 2},
                 {7, 1},
                 {8, 3},
                 {9, 2},
                 {12, 3},
                 {16, 4},
                 {32, 5},
                 {64, 6},
                 {97, 1},
                 {1000, 6},
                 {2147483647, 1},
                 {65536 * 2, 17}})
    EXPECT_EQ(count_prime_factors(c.n), c.factors) << c.n;
  // Reaching levels 2 to 10 adds 0, 0, 1, 0, 1, 0, 2, 1, 1 lives.
  std::vector<int> bonus;
  for (int level = 2; level <= 10; level++) bonus.push_back(count_prime_factors(level) - 1);
  EXPECT_EQ(bonus, (std::vector<int>{0, 0, 1, 0, 1, 0, 2, 1, 1}));
}

TEST_F(Level, EscapeInTheFirstFrameEndsTheGameAndMovesNothing) {
  level_number = 4;
  lives = 3;
  // This poll takes the place of the one from SetUp, so the sandbox is not loaded and the built-in
  // map 4 stays on the board.
  fake::poll = [] { return -1; };
  EXPECT_EQ(play_level(), RESULT_GAME_OVER);
  EXPECT_EQ(level_number, 1);
  EXPECT_EQ(lives, START_LIVES);
  EXPECT_TRUE(fake::sounds.empty());
  // Map 4's ball never left its start.
  EXPECT_EQ(ball.x, centre(ball.column));
  EXPECT_EQ(ball.y, centre(ball.row));
  EXPECT_EQ(ball.direction, DIR_UP);
  EXPECT_EQ(fake::boards_drawn, 1);
}

TEST_F(Level, LateFramesSkipDrawingButNotTheRules) {
  int moved_every_frame = true;
  Point last{};
  run.at_frame = [&](int frame) {
    // The ball moves 2 pixels along one axis a frame, so the two differences add up to 2 even when
    // it turns.
    if (frame > 1 && std::abs(ball.x - last.x) + std::abs(ball.y - last.y) != 2)
      moved_every_frame = false;
    last = {ball.x, ball.y};
    // Frame 101 sets the step back to 1, so the delay is confined to one frame.
    fake::step_per_read = frame == 100 ? 300 : 1;  // one slow frame, outside the poll
  };
  EXPECT_EQ(play_level(), RESULT_LIFE_LOST);
  EXPECT_TRUE(moved_every_frame);
  EXPECT_LE(fake::boards_drawn, run.frame + 1 - 30);  // about a second of frames went undrawn
}

}  // namespace
