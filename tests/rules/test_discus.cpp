/*
 * Checks where a thrown discus starts, how it flies and what ends it, on a small drawn board with
 * a fake in place of the sound output. A test puts the ball, robots and discuses straight into the
 * shared game arrays, runs launch_discus, move_ball or move_discuses, and reads the arrays and the
 * sound log back. Those globals outlive a test, so SetUp reloads the board before each one. Cells
 * are 24 pixels wide, with centre(1) at 36, and a discus flies 4 pixels a move.
 */
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "board_fixture.h"
#include "fakes.h"
#include "game/ball.h"
#include "game/discus.h"

namespace {

class Discus : public testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    reset_steering();
    load_board({
        "##########",
        "#........#",
        "#.#.#.#..#",
        "#........#",
        "##########",
    });
    robot_count = 0;
  }
  // The ball at a cell centre, having just made its 2-pixel step.
  void ball_stepped(int column, int row, Direction d) {
    Point p = step_from(d, centre(column), centre(row), 2);
    ball = Actor{cell_of(p.x), cell_of(p.y), p.x, p.y, d, 1};
  }
  void fly_until_ended(int index) {
    // The limit of 200 moves stops the loop even if the discus never ends, so callers must check
    // the outcome themselves.
    for (int i = 0; i < 200 && discuses[index].active; i++) move_discuses();
  }
};

TEST_F(Discus, LaunchNeedsFloorTwoCellsAhead) {
  struct Case {
    int column, row;
    Direction d;
    bool thrown;
    const char* why;
  };
  const Case cases[] = {
      {2, 1, DIR_RIGHT, true, "column 4 of row 1 is floor"},
      {7, 1, DIR_RIGHT, false, "two cells ahead is the border"},
      {2, 1, DIR_LEFT, false, "two cells to the left is the border"},
      {1, 1, DIR_DOWN, true, "row 3 is floor"},
      {1, 3, DIR_UP, true, "row 1 is floor"},
  };
  for (const Case& c : cases) {
    // A throw changes discus_count and the sound log, so each case has to start from a fresh
    // board.
    SetUp();
    ball_stepped(c.column, c.row, c.d);
    launch_discus();
    EXPECT_EQ(discus_count, c.thrown ? 1 : 0) << c.why;
    EXPECT_EQ(fake::sounds, c.thrown ? std::vector<int>{SOUND_DISCUS} : std::vector<int>{})
        << c.why;
    if (c.thrown) {
      // From column 2 the stepped ball stands at 60 + 2 = 62, so its throw starts at 86, in column
      // 3.
      Point at = step_from(c.d, ball.x, ball.y, 24);
      EXPECT_EQ(discuses[0].x, at.x);
      EXPECT_EQ(discuses[0].y, at.y);
      EXPECT_EQ(discuses[0].direction, c.d);
      EXPECT_EQ(discuses[0].column, cell_of(at.x));
    }
  }
}

TEST_F(Discus, AThrowOntoRobotsDestroysTheLowestIndexOnly) {
  robot_count = 2;
  // The launch point is (86, 36). Robot 0 at (108, 36) and robot 1 at (84, 60) are both in reach
  // of it, so the index decides.
  place_robot(0, centre(4), centre(1));
  place_robot(1, centre(3), centre(2));  // touches the launch point too
  ball_stepped(2, 1, DIR_RIGHT);
  launch_discus();
  EXPECT_EQ(discus_count, 0);
  EXPECT_FALSE(robots[0].active);
  EXPECT_TRUE(robots[1].active);
  EXPECT_EQ(fake::sounds, std::vector<int>{SOUND_ROBOT});  // no discus sound
}

TEST_F(Discus, FirstFlightEndsTwentyEightPixelsAheadOfTheBall) {
  ball = Actor{1, 1, centre(1), centre(1), DIR_RIGHT, 1};
  ball_turned = 1;
  move_ball();
  move_discuses();
  ASSERT_EQ(discus_count, 1);
  // The throw starts 24 pixels ahead of the ball's new place, and the discus moves 4 more in the
  // same frame.
  EXPECT_EQ(discuses[0].x - ball.x, 28);
  EXPECT_EQ(preferred_directions[0], DIR_RIGHT);
}

TEST_F(Discus, EndsBeforeAWallAndRepaintsOnlyItsLastPlace) {
  ball_stepped(1, 1, DIR_RIGHT);
  launch_discus();
  fly_until_ended(0);
  EXPECT_FALSE(discuses[0].active);
  EXPECT_EQ(discus_count, 0);
  // Launched at 62, it makes 35 moves of 4 pixels. Column 9 begins at 216.
  EXPECT_EQ(discuses[0].x, 202);  // the next 4 pixels would reach the border column
  board.redraw.fill(0);
  // Ending again from the same place marks the same cells: columns 7 and 8, never the wall.
  discuses[0].active = 1;
  discus_count = 1;
  discus_step(0);
  EXPECT_TRUE(board.redraw[1 * BOARD_SIZE + 7]);
  EXPECT_TRUE(board.redraw[1 * BOARD_SIZE + 8]);
  EXPECT_FALSE(board.redraw[1 * BOARD_SIZE + 9]);
  EXPECT_EQ(fake::sounds, std::vector<int>{SOUND_DISCUS});  // an end is silent
}

TEST_F(Discus, HitsTestTheNextPositionNotThePresentOne) {
  robot_count = 2;
  place_robot(0, 76, centre(1));  // touching the discus's present centre only
  place_robot(1, centre(8), centre(1));
  discuses[0] = Actor{cell_of(100), 1, 100, centre(1), DIR_RIGHT, 1};
  discus_count = 1;
  move_discuses();
  // Robot 0 is 24 pixels from the discus at 100 but 28 from its next position, 104, which is out
  // of reach.
  EXPECT_TRUE(robots[0].active);
  EXPECT_EQ(discuses[0].x, 104);
  fly_until_ended(0);
  EXPECT_FALSE(robots[1].active);
  EXPECT_EQ(discuses[0].x, 204 - 28);  // ended where the next step would touch
  EXPECT_EQ(robot_count, 1);
  EXPECT_EQ(fake::sounds, std::vector<int>{SOUND_ROBOT});
}

TEST_F(Discus, DiscusesPassThroughEachOtherAndTheBall) {
  ball = Actor{5, 1, centre(5), centre(1), DIR_UP, 1};
  discuses[0] = Actor{2, 1, centre(2), centre(1), DIR_RIGHT, 1};
  discuses[1] = Actor{4, 1, centre(4), centre(1), DIR_LEFT, 1};
  discus_count = 2;
  // Starting at 60 and 108, the two meet at 84 after six moves and have crossed by the tenth.
  for (int i = 0; i < 10; i++) move_discuses();
  EXPECT_TRUE(discuses[0].active);
  EXPECT_TRUE(discuses[1].active);
  EXPECT_EQ(discuses[0].x, centre(2) + 40);
  EXPECT_EQ(discuses[1].x, centre(4) - 40);
  EXPECT_TRUE(ball.active);
}

TEST_F(Discus, EndsBelowTheTopLeaveTheCountAlone) {
  discuses[0] = Actor{1, 1, centre(1), centre(1), DIR_LEFT, 1};   // ends at once
  discuses[1] = Actor{1, 3, centre(1), centre(3), DIR_RIGHT, 1};  // flies on
  discus_count = 2;
  move_discuses();
  EXPECT_FALSE(discuses[0].active);
  // The count is one past the highest active slot, not the number in flight. Slot 0 ending leaves
  // it at 2; slot 1 ending drops it past both to 0.
  EXPECT_EQ(discus_count, 2);
  fly_until_ended(1);
  EXPECT_EQ(discus_count, 0);
}

TEST_F(Discus, AFullTableIsFatalOnlyForAThrowThatWouldHappen) {
  for (int i = 0; i < MAX_DISCUSES; i++)
    discuses[i] = Actor{1, 3, centre(1), centre(3), DIR_RIGHT, 1};
  discus_count = MAX_DISCUSES;
  ball_stepped(7, 1, DIR_RIGHT);  // into the border: nothing to throw, nothing to report
  // The floor ahead is tested before the table's limit, so a blocked throw passes even with no
  // free slot.
  EXPECT_NO_THROW(launch_discus());
  ball_stepped(2, 1, DIR_RIGHT);
  try {
    launch_discus();
    FAIL() << "a 256th discus was made";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Too many discuses");
  }
}

}  // namespace
