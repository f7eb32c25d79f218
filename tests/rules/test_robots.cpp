/*
 * Checks how robots pick a way, step and are destroyed, on small boards drawn as text. load_board
 * fills the board and the robot table from the drawing, place_robot puts a robot at an exact
 * pixel, and the generator is seeded before choices whose draws matter. Cells are 24 pixels wide
 * and a step is 2, so tests can place robots just far enough apart that one more step is allowed
 * or refused.
 */
#include <gtest/gtest.h>

#include <array>

#include "audio/sound.h"
#include "board_fixture.h"
#include "fakes.h"
#include "game/random.h"
#include "game/robots.h"

namespace {

class Robots : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

// A crossroads: a robot at its centre heading up has left, straight on and right open.
TEST_F(Robots, ChoosesLeftStraightRightAboutEquallyAndNeverBack) {
  load_board({
      "#######",
      "###.###",
      "###.###",
      "#..$..#",
      "###.###",
      "###.###",
      "#######",
  });
  mt_seed(2024);
  std::array<int, 4> chosen{};
  const int trials = 30000;
  for (int t = 0; t < trials; t++) {
    robots[0].direction = DIR_UP;
    robot_choose_direction(0);
    chosen[robots[0].direction]++;
  }
  EXPECT_EQ(chosen[DIR_DOWN], 0);
  for (Direction d : {DIR_LEFT, DIR_UP, DIR_RIGHT}) {
    // An even share is 10000 of 30000; the bounds are 9300 and 10800, more than eight standard
    // deviations of about 82 away.
    EXPECT_GT(chosen[d], trials * 0.31) << d;
    EXPECT_LT(chosen[d], trials * 0.36) << d;
  }
}

TEST_F(Robots, TheShuffleFollowsTheTwoDraws) {
  // Worked orders for heading up: r1, r2 -> the first direction tried.
  load_board({
      "#######",
      "###.###",
      "#..$..#",
      "###.###",
      "#######",
  });
  // With every way open, the first candidate is taken; compare with the draws themselves.
  for (std::uint32_t seed = 1; seed < 200; seed++) {
    mt_seed(seed);
    int r1 = random_below(3), r2 = random_below(2);
    std::array<Direction, 4> c{DIR_LEFT, DIR_UP, DIR_RIGHT, DIR_DOWN};
    // r1 alone settles the first candidate: r1 = 2 turns left, up, right into right, up, left, and
    // r2 then only orders the last two of the three. Down stays fourth, the last resort.
    std::swap(c[0], c[r1]);
    std::swap(c[1], c[1 + r2]);
    mt_seed(seed);
    robots[0].direction = DIR_UP;
    robot_choose_direction(0);
    ASSERT_EQ(robots[0].direction, c[0]) << "seed " << seed;
  }
}

TEST_F(Robots, DeadEndTurnsBack) {
  load_board({
      "#####",
      "#.$##",
      "#####",
  });
  mt_seed(1);
  robots[0].direction = DIR_RIGHT;
  robot_choose_direction(0);
  EXPECT_EQ(robots[0].direction, DIR_LEFT);
}

TEST_F(Robots, AlwaysTwoDrawsPerChoiceEvenWhenStuck) {
  load_board({
      "###",
      "#$#",
      "###",
  });
  mt_seed(99);
  robot_choose_direction(0);
  EXPECT_EQ(robots[0].direction, DIR_UP);  // nothing open: heading kept
  // This is the third value after the seed if the choice took two draws; one draw or three would
  // give the second or the fourth and fail the comparison below.
  std::uint32_t next = mt_next_u32();
  mt_seed(99);
  mt_next_u32();
  mt_next_u32();
  EXPECT_EQ(mt_next_u32(), next);
  robot_step(0);
  EXPECT_EQ(robots[0].x, centre(1));
  EXPECT_EQ(robots[0].y, centre(1));
}

TEST_F(Robots, BlockedBetweenCentresTurnsBackOrStands) {
  load_board({
      "#########",
      "#.......#",
      "#########",
  });
  robot_count = 2;
  place_robot(0, centre(3) + 4, centre(1), DIR_RIGHT);  // between two centres
  place_robot(1, centre(3) + 4 + 26, centre(1), DIR_LEFT);
  mt_seed(5);
  robot_choose_direction(0);
  EXPECT_EQ(robots[0].direction, DIR_LEFT);  // 2 more pixels would touch robot 1: back

  // With a robot behind as well, it keeps its heading and does not move.
  robot_count = 3;
  place_robot(0, centre(3) + 4, centre(1), DIR_RIGHT);
  place_robot(2, centre(3) + 4 - 26, centre(1), DIR_RIGHT);
  robot_choose_direction(0);
  EXPECT_EQ(robots[0].direction, DIR_RIGHT);
  robot_step(0);
  EXPECT_EQ(robots[0].x, centre(3) + 4);
}

TEST_F(Robots, CanMoveTestsInOrderAndIgnoresTheBallAndItself) {
  load_board({
      "#######",
      "#.*.$.#",
      "#######",
  });
  struct Case {
    int x, y;
    Direction d;
    bool can;
    const char* why;
  };
  const Case cases[] = {
      {centre(4), centre(1), DIR_UP, false, "wall above"},
      {centre(4), centre(1), DIR_LEFT, true, "the ball does not block a robot"},
      {centre(4), centre(1), DIR_RIGHT, true, "floor"},
      {centre(4) + 2, centre(1), DIR_UP, false, "not on a column centre"},
      {centre(5), centre(1), DIR_RIGHT, false, "wall to the right"},
  };
  for (const Case& c : cases) {
    // Robot 0 is the only robot here; were it tested against itself, the moves expected to be free
    // would count as blocked.
    place_robot(0, c.x, c.y);
    EXPECT_EQ(robot_can_move(0, c.d), c.can) << c.why;
  }
}

TEST_F(Robots, StepMovesTwoPixelsAndMarksBothPlaces) {
  load_board({
      "######",
      "#.$..#",
      "######",
  });
  robots[0].direction = DIR_RIGHT;
  board.redraw.fill(0);
  robot_step(0);
  EXPECT_EQ(robots[0].x, centre(2) + 2);
  // The column still names the cell the robot came from, though its sprite already reaches 2
  // pixels into column 3, which is why both cells are marked.
  EXPECT_EQ(robots[0].column, 2);
  EXPECT_TRUE(board.redraw[1 * BOARD_SIZE + 2]);
  EXPECT_TRUE(board.redraw[1 * BOARD_SIZE + 3]);
  for (int i = 0; i < 11; i++) robot_step(0);
  EXPECT_EQ(robots[0].x, centre(3));  // 12 steps from centre to centre
  EXPECT_EQ(robots[0].column, 3);
}

TEST_F(Robots, AStepIsRetestedAfterLowerRobotsMoved) {
  load_board({
      "########",
      "#......#",
      "########",
  });
  robot_count = 2;
  place_robot(0, centre(2), centre(1), DIR_RIGHT);
  place_robot(1, centre(2) + 28, centre(1), DIR_LEFT);
  ASSERT_TRUE(robot_can_move(1, DIR_LEFT));  // free now; robot 0 steps first and closes the gap
  // The gap goes from 28 to 26, which is allowed; robot 1 would bring it to 24 and is refused.
  robot_step(0);
  robot_step(1);
  EXPECT_EQ(robots[0].x, centre(2) + 2);
  EXPECT_EQ(robots[1].x, centre(2) + 28);
  EXPECT_EQ(robots[1].direction, DIR_LEFT);
}

TEST_F(Robots, DestroyTrimsTheCountAndPlaysTheRobotSound) {
  load_board({
      "#########",
      "#1.2.3..#",
      "#########",
  });
  ASSERT_EQ(robot_count, 3);
  // A robot lost from the middle leaves a hole, so loops over robot_count must test active. The
  // count drops only past inactive robots at the end: losing robot 2 takes it from 3 to 1, as
  // robot 1 is gone already.
  destroy_robot(1);
  EXPECT_EQ(robot_count, 3);
  EXPECT_FALSE(robots[1].active);
  destroy_robot(2);
  EXPECT_EQ(robot_count, 1);
  destroy_robot(0);
  EXPECT_EQ(robot_count, 0);
  EXPECT_EQ(fake::sounds, (std::vector<int>{SOUND_ROBOT, SOUND_ROBOT, SOUND_ROBOT}));
}

}  // namespace
