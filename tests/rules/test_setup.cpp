/*
 * Runs setup_level and build_level on the real maps and on made-up ones, and compares the board,
 * ball and robots they leave in the globals with a table of figures and with the map text itself.
 * Errors in a map must come out as FatalError with an exact message.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board_fixture.h"
#include "fakes.h"
#include "game/maps.h"

namespace {

// Robots each map yields in cycles 0 to 5, and its ball start.
struct MapFigures {
  int ball_column, ball_row;
  std::array<int, 6> robots_by_cycle;
};
// Indexed by map; a higher cycle turns more of the map's digits into robots, so no row of counts
// ever falls.
constexpr std::array<MapFigures, 10> figures{{
    {6, 1, {3, 7, 9, 11, 13, 15}},
    {7, 6, {4, 7, 10, 11, 13, 16}},
    {9, 10, {4, 7, 9, 10, 11, 14}},
    {9, 10, {6, 8, 10, 13, 14, 16}},
    {9, 9, {6, 9, 11, 14, 16, 18}},
    {9, 10, {7, 10, 12, 13, 15, 17}},
    {9, 8, {6, 9, 10, 13, 14, 16}},
    {11, 7, {8, 10, 12, 14, 16, 18}},
    {12, 9, {8, 10, 12, 14, 16, 19}},
    {3, 14, {8, 9, 10, 11, 12, 17}},
}};

class Setup : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

TEST_F(Setup, EveryLevelPlaysItsMapWithTheRobotsOfItsCycle) {
  for (int level : {1, 2, 9, 10, 11, 12, 20, 21, 30, 31, 41, 50, 51, 60, 61, 99, 100, 1234}) {
    level_number = level;
    discus_count = 7;  // left over from a previous level
    setup_level();
    // Ten maps repeat and the cycle stops at 5: level 23 is map index 2 in cycle 2, with 9 robots,
    // and level 1234 is map index 3 in cycle 5, with 16.
    const MapFigures& f = figures[(level - 1) % 10];
    int cycle = std::min((level - 1) / 10, 5);
    EXPECT_EQ(robot_count, f.robots_by_cycle[cycle]) << "level " << level;
    EXPECT_EQ(ball.column, f.ball_column) << "level " << level;
    EXPECT_EQ(ball.row, f.ball_row) << "level " << level;
    EXPECT_EQ(ball.x, centre(f.ball_column));
    EXPECT_EQ(ball.y, centre(f.ball_row));
    EXPECT_EQ(ball.direction, DIR_UP);
    EXPECT_EQ(ball.active, 1);
    EXPECT_EQ(discus_count, 0);
    for (auto flag : board.redraw) ASSERT_EQ(flag, 1);
  }
}

TEST_F(Setup, CellsAndRobotsFollowTheMapInColumnMajorOrder) {
  level_number = 23;  // map 3, cycle 2: '$', '1' and '2' are robots, '3' and up are floor
  setup_level();
  const char* map = level_maps + 2 * MAP_LENGTH;
  int next_robot = 0;
  // The text is stored row by row, but robots are numbered down each column in turn, so the column
  // loop must be the outer one for next_robot to match.
  for (int c = 0; c < BOARD_SIZE; c++) {
    for (int r = 0; r < BOARD_SIZE; r++) {
      char ch = map[r * BOARD_SIZE + c];
      EXPECT_EQ(board.cells[r * BOARD_SIZE + c], ch == '#' ? CELL_WALL : CELL_FLOOR)
          << c << "," << r;
      if (ch == '$' || ch == '1' || ch == '2') {
        ASSERT_LT(next_robot, robot_count);
        const Actor& robot = robots[next_robot++];
        EXPECT_EQ(robot.column, c);
        EXPECT_EQ(robot.row, r);
        EXPECT_EQ(robot.x, centre(c));
        EXPECT_EQ(robot.y, centre(r));
        EXPECT_EQ(robot.direction, DIR_UP);
        EXPECT_EQ(robot.active, 1);
      }
    }
  }
  EXPECT_EQ(next_robot, robot_count);
}

TEST_F(Setup, AForeignCharacterIsFatal) {
  std::string map = drawn_map({"###", "#*#", "#x#", "###"});
  try {
    build_level(map.c_str(), 0);
    FAIL() << "a foreign character was accepted";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Table is inconsistent");
  }
}

TEST_F(Setup, A256thRobotIsFatal) {
  std::string map(MAP_LENGTH, '$');
  try {
    build_level(map.c_str(), 0);
    FAIL() << "more robots than the table holds";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Too many robots");
  }
  // The robot that did not fit is not counted.
  EXPECT_EQ(robot_count, MAX_ROBOTS);
  map[MAX_ROBOTS] = '#';  // 255 robots exactly fit
  for (int i = MAX_ROBOTS; i < MAP_LENGTH; i++) map[i] = '#';
  // This also needs the count to start again from zero after the failed build.
  EXPECT_NO_THROW(build_level(map.c_str(), 0));
  EXPECT_EQ(robot_count, MAX_ROBOTS);
}

}  // namespace
