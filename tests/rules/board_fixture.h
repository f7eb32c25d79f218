// Small hand-drawn boards for rule tests: the picture sits in the top-left corner of
// an otherwise solid board, so a case shows only the cells it is about.
#pragma once
#include <initializer_list>
#include <string>

#include "game/board.h"
#include "game/maps.h"

inline std::string drawn_map(std::initializer_list<const char*> rows) {
  std::string map(MAP_LENGTH, '#');
  int r = 0;
  for (const char* row : rows) {
    for (int c = 0; row[c] != '\0'; c++) map[r * BOARD_SIZE + c] = row[c];
    r++;
  }
  return map;
}

// Builds the level from the picture; every digit is a robot.
inline void load_board(std::initializer_list<const char*> rows) {
  std::string map = drawn_map(rows);
  build_level(map.c_str(), 5);
}

constexpr int centre(int cell) { return CELL_SIZE * cell + 12; }

inline void place_robot(int index, int x, int y, Direction d = DIR_UP) {
  robots[index] = Actor{cell_of(x), cell_of(y), x, y, d, 1};
}
