#include <gtest/gtest.h>

#include "audio/sound.h"
#include "board_fixture.h"
#include "fakes.h"
#include "game/ball.h"
#include "input/keyboard.h"

namespace {

class Ball : public testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    reset_steering();
  }
  // One frame of the ball alone: steer, then step.
  void frame(int keys = 0) {
    steer_ball(keys);
    move_ball();
  }
  void frames(int n, int keys = 0) {
    for (int i = 0; i < n; i++) frame(keys);
  }
  int discuses_thrown() const {
    int n = 0;
    for (int id : fake::sounds) n += id == SOUND_DISCUS;
    return n;
  }
};

TEST_F(Ball, PushPreferredMovesToTheFrontKeepingTheRest) {
  struct Case {
    Direction pushed;
    std::array<Direction, 4> after;
  };
  for (Case c : {Case{DIR_UP, {0, 1, 2, 3}},
                 {DIR_LEFT, {1, 0, 2, 3}},
                 {DIR_DOWN, {2, 0, 1, 3}},
                 {DIR_RIGHT, {3, 0, 1, 2}}}) {
    reset_steering();
    push_preferred(c.pushed);
    EXPECT_EQ(preferred_directions, c.after) << c.pushed;
  }
}

TEST_F(Ball, TwoArrowsHeldRightEndsInFront) {
  load_board({
      "#####",
      "#...#",
      "#.*.#",
      "#...#",
      "#####",
  });
  ball.direction = DIR_DOWN;
  steer_ball(ARROW_UP | ARROW_RIGHT);
  EXPECT_EQ(preferred_directions,
            (std::array<Direction, 4>{DIR_RIGHT, DIR_UP, DIR_LEFT, DIR_DOWN}));
  EXPECT_EQ(ball.direction, DIR_RIGHT);  // up is the reverse, tried last
  EXPECT_EQ(ball_turned, 1);
}

// Arrows held together are pushed up, down, left, right, so the last of those leads:
// right before left before down before up. The ball heads across both arrows, so
// neither is its way back, and turns to the one in front.
TEST_F(Ball, EveryPairOfArrowsLeadsByThePushOrder) {
  struct Case {
    const char* keys;
    int flags;
    Direction heading;
    std::array<Direction, 4> list;
  };
  const Case cases[] = {
      {"up and down", ARROW_UP | ARROW_DOWN, DIR_LEFT, {DIR_DOWN, DIR_UP, DIR_LEFT, DIR_RIGHT}},
      {"up and left", ARROW_UP | ARROW_LEFT, DIR_UP, {DIR_LEFT, DIR_UP, DIR_DOWN, DIR_RIGHT}},
      {"up and right", ARROW_UP | ARROW_RIGHT, DIR_UP, {DIR_RIGHT, DIR_UP, DIR_LEFT, DIR_DOWN}},
      {"down and left", ARROW_DOWN | ARROW_LEFT, DIR_DOWN, {DIR_LEFT, DIR_DOWN, DIR_UP, DIR_RIGHT}},
      {"down and right",
       ARROW_DOWN | ARROW_RIGHT,
       DIR_DOWN,
       {DIR_RIGHT, DIR_DOWN, DIR_UP, DIR_LEFT}},
      {"left and right", ARROW_LEFT | ARROW_RIGHT, DIR_UP, {DIR_RIGHT, DIR_LEFT, DIR_UP, DIR_DOWN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    load_board({
        "#####",
        "#...#",
        "#.*.#",
        "#...#",
        "#####",
    });
    reset_steering();
    ball.direction = c.heading;
    steer_ball(c.flags);
    EXPECT_EQ(preferred_directions, c.list);
    EXPECT_EQ(ball.direction, c.list[0]);
  }
}

TEST_F(Ball, FirstFrameAgainstAWallTakesTheNextWay) {
  load_board({
      "#######",
      "#.....#",
      "###*###",
      "###.###",
      "#######",
  });
  ASSERT_EQ(ball.direction, DIR_UP);
  board.cells[1 * BOARD_SIZE + 3] = CELL_WALL;  // close the way up
  frame();
  EXPECT_EQ(ball.direction, DIR_DOWN);  // left and right are walls; down is the only way
  EXPECT_EQ(ball.y, centre(2) + 2);
  EXPECT_EQ(preferred_directions[0], DIR_DOWN);
  EXPECT_EQ(ball_turned, 0);
  EXPECT_EQ(discuses_thrown(), 0);  // two cells below the start is wall: nothing to throw into
  EXPECT_EQ(discus_count, 0);
}

TEST_F(Ball, FirstFrameTakesTheNextOpenWayAndThrows) {
  load_board({
      "#######",
      "###.###",
      "#.#*..#",
      "#######",
  });
  board.cells[1 * BOARD_SIZE + 3] = CELL_WALL;
  frame();
  EXPECT_EQ(ball.direction, DIR_RIGHT);  // left is a wall, so right comes next
  EXPECT_EQ(ball.x, centre(3) + 2);
  EXPECT_EQ(discuses_thrown(), 1);  // launch point two cells ahead is floor
}

TEST_F(Ball, AShortPressIsRememberedUntilTheWayOpens) {
  load_board({
      "#####",
      "#.###",
      "#..##",
      "##.##",
      "##.##",
      "##*##",
      "#####",
  });
  frame(ARROW_LEFT);  // pressed for one frame while the corridor has no opening on the left
  EXPECT_EQ(ball.direction, DIR_UP);
  frames(12 * 3 - 1);  // up to the centre of row 2
  EXPECT_EQ(ball.y, centre(2));
  EXPECT_EQ(ball.direction, DIR_UP);
  EXPECT_EQ(discuses_thrown(), 0);
  frame();
  EXPECT_EQ(ball.direction, DIR_LEFT);
  EXPECT_EQ(ball.x, centre(2) - 2);
}

TEST_F(Ball, ReverseOnlyAtADeadEnd) {
  load_board({
      "#####",
      "#.###",
      "#.###",
      "#*###",
      "#.###",
      "#####",
  });
  // Down held while rolling up: up stays open, so no reversal until the end.
  frames(12 * 2, ARROW_DOWN);
  EXPECT_EQ(ball.y, centre(1));
  EXPECT_EQ(ball.direction, DIR_UP);
  frame(ARROW_DOWN);
  EXPECT_EQ(ball.direction, DIR_DOWN);
  EXPECT_EQ(discuses_thrown(), 1);  // thrown back along the corridor
  EXPECT_EQ(discuses[0].direction, DIR_DOWN);
}

TEST_F(Ball, NoTurnBetweenCellCentres) {
  load_board({
      "#####",
      "#...#",
      "#.*.#",
      "#...#",
      "#####",
  });
  frame();  // now 2 pixels above the centre
  frame(ARROW_LEFT);
  EXPECT_EQ(ball.direction, DIR_UP);
  EXPECT_EQ(ball.x, centre(2));
}

// Robots beside and diagonal to a ball at a cell centre, and which step is fatal.
TEST_F(Ball, RobotContactIsTestedAtTheProposedPosition) {
  struct Case {
    int rx, ry;
    Direction heading;
    bool destroyed;
    const char* why;
  };
  const Case cases[] = {
      {centre(4), centre(3), DIR_UP, true, "beside, across the way: 2 along and 24 across"},
      {centre(4), centre(2), DIR_UP, true, "diagonal, stepping toward its row"},
      {centre(4), centre(2), DIR_RIGHT, true, "diagonal, stepping toward its column"},
      {centre(4), centre(2), DIR_DOWN, false, "diagonal, stepping away (26 on one axis)"},
      {centre(4), centre(2), DIR_LEFT, false, "diagonal, stepping away to the left"},
  };
  for (const Case& c : cases) {
    load_board({
        "#######",
        "#.....#",
        "#.....#",
        "#.....#",
        "#.....#",
        "#.....#",
        "#######",
    });
    reset_steering();
    ball = Actor{3, 3, centre(3), centre(3), c.heading, 1};
    robot_count = 1;
    place_robot(0, c.rx, c.ry);
    push_preferred(c.heading);
    steer_ball(0);
    EXPECT_EQ(ball.active == 0, c.destroyed) << c.why;
  }
}

TEST_F(Ball, TouchingNowButNotAfterTheStepIsSafe) {
  load_board({
      "#######",
      "#.....#",
      "#.....#",
      "#.....#",
      "#######",
  });
  ball = Actor{2, 2, centre(2), centre(2), DIR_RIGHT, 1};
  robot_count = 1;
  place_robot(0, centre(2) - 24, centre(2));  // touching the present centre only
  push_preferred(DIR_RIGHT);
  frame();
  EXPECT_TRUE(ball.active);
  EXPECT_EQ(ball.x, centre(2) + 2);
}

TEST_F(Ball, AWalledOffPreferenceLeadsIntoARobot) {
  load_board({
      "#####",
      "##.##",
      "##*.#",
      "#####",
  });
  ball.direction = DIR_UP;
  board.cells[1 * BOARD_SIZE + 2] = CELL_WALL;  // up closed: right is next
  robot_count = 1;
  place_robot(0, centre(3), centre(2));  // in the cell to the right
  steer_ball(0);
  EXPECT_FALSE(ball.active);
  EXPECT_FALSE(ball_can_move(DIR_RIGHT));  // an inactive ball never moves
}

}  // namespace
