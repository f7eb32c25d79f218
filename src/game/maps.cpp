/*
 * Turns the level number into a board: the number picks one map and a cycle, and a single walk
 * over the map's characters fills the cells, the ball and the robot table.
 */
#include "game/maps.h"

#include <cstddef>
#include <cstring>

#include "game/board.h"
#include "game/seams.h"

int map_count = 10;
int level_number = 1;

static void place(Actor& a, int column, int row) {
  a = Actor{column, row, CELL_SIZE * column + 12, CELL_SIZE * row + 12, DIR_UP, 1};
}

void setup_level() {
  // With ten maps, level 23 gives cycle 2 and map index 2, so the digits 1 and 2 become robots.
  int cycle = (level_number - 1) / map_count;
  const std::ptrdiff_t map_index = (level_number - 1) % map_count;
  build_level(level_maps + MAP_LENGTH * map_index, cycle);
}

void build_level(const char* map, int cycle) {
  discus_count = 0;
  robot_count = 0;
  // Column by column, so robots are numbered in column-major order.
  for (int c = 0; c < BOARD_SIZE; c++) {
    for (int r = 0; r < BOARD_SIZE; r++) {
      char ch = map[r * BOARD_SIZE + c];
      // strchr would also match a terminating zero, hence its own test.
      if (ch == '\0' || !std::strchr(".#$*12345", ch)) fatal_error("Table is inconsistent");
      bool robot = ch == '$' || (ch >= '1' && ch <= '5' && ch - '0' <= cycle);
      int cell = r * BOARD_SIZE + c;
      board.cells[cell] = ch == '#' ? CELL_WALL : CELL_FLOOR;
      if (ch == '*') {
        place(ball, c, r);
      } else if (robot) {
        if (robot_count == MAX_ROBOTS) fatal_error("Too many robots");
        place(robots[robot_count++], c, r);
      }
      board.redraw[cell] = 1;
    }
  }
}
