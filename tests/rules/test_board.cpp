/*
 * Checks the board's pixel and cell arithmetic and the upkeep of the robot list by calling the
 * game functions directly on small hand-worked cases. There is no fixture: the tests share the
 * global board, robots and robot_count, so each one that uses them first writes the part it reads.
 * Cells are 24 pixels wide with centres at 24 * cell + 12, which is where most of the coordinates
 * come from.
 */
#include <gtest/gtest.h>

#include "game/board.h"

namespace {

// Sums the flags instead of testing them, so the result is a cell count only while a marked cell
// holds exactly 1.
int marked_cells() {
  int n = 0;
  for (auto flag : board.redraw) n += flag;
  return n;
}

bool marked(int column, int row) { return board.redraw[row * BOARD_SIZE + column] != 0; }

// The cell number changes at a centre, not at a cell's edge: 35 still gives 0 and 36, the centre
// of column 1, gives 1.
TEST(Board, CellOfTruncatesTowardZero) {
  struct Case {
    int p, cell;
  };
  for (Case c : {Case{12, 0}, {35, 0}, {36, 1}, {444, 18}, {24 * 5 + 12, 5}, {24 * 5 + 35, 5}})
    EXPECT_EQ(cell_of(c.p), c.cell) << c.p;
}

TEST(Board, OppositePairsUpDownAndLeftRight) {
  EXPECT_EQ(opposite(DIR_UP), DIR_DOWN);
  EXPECT_EQ(opposite(DIR_DOWN), DIR_UP);
  EXPECT_EQ(opposite(DIR_LEFT), DIR_RIGHT);
  EXPECT_EQ(opposite(DIR_RIGHT), DIR_LEFT);
}

TEST(Board, MarkForRedrawCoversTheCellsUnderTheSprite) {
  board.redraw.fill(0);
  mark_for_redraw(Actor{1, 2, 36, 60, DIR_UP, 1});
  EXPECT_EQ(marked_cells(), 1);
  EXPECT_TRUE(marked(1, 2));

  // Cleared again so that the count belongs to this actor alone; 2 pixels right of centre, it
  // straddles columns 1 and 2.
  board.redraw.fill(0);
  mark_for_redraw(Actor{1, 2, 38, 60, DIR_RIGHT, 1});
  EXPECT_EQ(marked_cells(), 2);
  EXPECT_TRUE(marked(1, 2));
  EXPECT_TRUE(marked(2, 2));

  board.redraw.fill(0);
  mark_for_redraw(Actor{1, 2, 38, 62, DIR_RIGHT, 1});
  EXPECT_EQ(marked_cells(), 4);
}

TEST(Board, TouchingIncludesTwentyFourPixelsOnBothAxes) {
  struct Case {
    int ax, ay, bx, by;
    bool touch;
  };
  for (Case c : {Case{36, 36, 60, 60, true},
                 {36, 36, 60, 62, false},
                 {36, 36, 36, 60, true},
                 {36, 36, 62, 36, false},
                 {60, 60, 36, 36, true},
                 {36, 36, 36, 36, true}})
    EXPECT_EQ(touching(c.ax, c.ay, c.bx, c.by), c.touch)
        << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
}

// Only the coordinate across the move counts: x 38 is 2 past the centre 36, which bars up and down
// but not left or right.
TEST(Board, AlignedForNeedsTheCentreAcrossTheMove) {
  EXPECT_FALSE(aligned_for(DIR_UP, 38, 60));
  EXPECT_FALSE(aligned_for(DIR_DOWN, 38, 60));
  EXPECT_TRUE(aligned_for(DIR_LEFT, 38, 60));
  EXPECT_TRUE(aligned_for(DIR_RIGHT, 38, 60));
  EXPECT_TRUE(aligned_for(DIR_UP, 36, 62));
  EXPECT_FALSE(aligned_for(DIR_LEFT, 36, 62));
}

TEST(Board, StepFromMovesAlongTheDirection) {
  struct Case {
    Direction d;
    int x, y;
  };
  for (Case c :
       {Case{DIR_UP, 100, 96}, {DIR_LEFT, 96, 100}, {DIR_DOWN, 100, 104}, {DIR_RIGHT, 104, 100}}) {
    Point p = step_from(c.d, 100, 100, 4);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

// The low bound 12 is inside, the high bound 444 is not, though it is the centre of column 18.
TEST(Board, InsideBoardBounds) {
  EXPECT_TRUE(inside_board(443, 12));
  EXPECT_TRUE(inside_board(12, 443));
  EXPECT_FALSE(inside_board(444, 12));
  EXPECT_FALSE(inside_board(11, 100));
  EXPECT_FALSE(inside_board(100, 444));
  EXPECT_FALSE(inside_board(100, 11));
}

TEST(Board, WallAheadTestsTheCellTheLeadingEdgeEnters) {
  board.cells.fill(CELL_FLOOR);
  for (int i = 0; i < BOARD_SIZE; i++) board.cells[5 * BOARD_SIZE + i] = CELL_WALL;   // row 5
  for (int i = 0; i < BOARD_SIZE; i++) board.cells[i * BOARD_SIZE + 18] = CELL_WALL;  // column 18
  // From the centre of column 17 a step right enters column 18.
  EXPECT_TRUE(wall_ahead(DIR_RIGHT, 422, 36));
  EXPECT_FALSE(wall_ahead(DIR_LEFT, 418, 36));
  // Going down from row 4's centre (y 108) the edge enters row 5 at once.
  EXPECT_TRUE(wall_ahead(DIR_DOWN, 36, 110));
  // Going up from row 6's centre (y 156) enters row 5 at once.
  EXPECT_TRUE(wall_ahead(DIR_UP, 36, 154));
  // At y 158 the upper edge is near 146, still in row 6, which starts at 144.
  EXPECT_FALSE(wall_ahead(DIR_UP, 36, 158));
}

// Entries outlive a walk, so only the first `visits` of them are current, and visits must be
// zeroed before each walk.
int visited[MAX_ROBOTS];
int visits = 0;

TEST(Board, ForEachActiveRobotSkipsHolesAndStopsWhenTheCountShrinks) {
  for (int i = 0; i < 5; i++) robots[i] = Actor{0, 0, 0, 0, 0, 1};
  robots[1].active = 0;
  robot_count = 5;
  visits = 0;
  for_each_active_robot([](int i) { visited[visits++] = i; });
  ASSERT_EQ(visits, 4);
  EXPECT_EQ(visited[0], 0);
  EXPECT_EQ(visited[1], 2);
  EXPECT_EQ(visited[3], 4);

  // An operation that ends the top robots cuts the walk short.
  visits = 0;
  for_each_active_robot([](int i) {
    visited[visits++] = i;
    if (i == 2) {
      robots[3].active = robots[4].active = 0;
      robot_count = 3;
    }
  });
  // Robot 1 is still a hole, so only 0 and 2 are visited.
  EXPECT_EQ(visits, 2);

  robot_count = 0;
  visits = 0;
  for_each_active_robot([](int i) { visited[visits++] = i; });
  EXPECT_EQ(visits, 0);
}

TEST(Board, TrimCountDropsOnlyFromTheTop) {
  for (int i = 0; i < 5; i++) robots[i] = Actor{0, 0, 0, 0, 0, 1};
  robot_count = 5;
  robots[2].active = 0;
  trim_count(robots, robot_count, 2);
  EXPECT_EQ(robot_count, 5);
  robots[4].active = 0;
  trim_count(robots, robot_count, 4);
  EXPECT_EQ(robot_count, 4);
  robots[3].active = 0;
  trim_count(robots, robot_count, 3);
  // Dropping robot 3 exposes the hole left at 2, so the count falls from 4 to 2 and stops at
  // active robot 1.
  EXPECT_EQ(robot_count, 2);
  robots[0].active = 0;
  trim_count(robots, robot_count, 0);
  EXPECT_EQ(robot_count, 2);
  robots[1].active = 0;
  trim_count(robots, robot_count, 1);
  EXPECT_EQ(robot_count, 0);
}

}  // namespace
