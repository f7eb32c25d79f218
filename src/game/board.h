// The board, the pieces on it and the geometry every movement rule is built from.
#pragma once
#include <array>
#include <cstdint>

constexpr int BOARD_SIZE = 19;
constexpr int BOARD_CELLS = BOARD_SIZE * BOARD_SIZE;
constexpr int CELL_SIZE = 24;

constexpr std::uint8_t CELL_FLOOR = 0;
constexpr std::uint8_t CELL_WALL = 1;

// Directions run counter-clockwise, so turning left is +1 and turning back is +2.
using Direction = int;
constexpr Direction DIR_UP = 0;
constexpr Direction DIR_LEFT = 1;
constexpr Direction DIR_DOWN = 2;
constexpr Direction DIR_RIGHT = 3;

struct Board {
  std::array<std::uint8_t, BOARD_CELLS> cells;   // CELL_FLOOR or CELL_WALL, row * 19 + column
  std::array<std::uint8_t, BOARD_CELLS> redraw;  // 1: repaint at the next board draw
};

// x and y are the centre of the actor's 24 x 24 sprite in board pixels.
struct Actor {
  std::int32_t column;
  std::int32_t row;
  std::int32_t x;
  std::int32_t y;
  std::int32_t direction;
  std::int32_t active;
};

constexpr int MAX_ROBOTS = 255;
constexpr int MAX_DISCUSES = 255;
using ActorTable = std::array<Actor, 255>;

struct Point {
  int x;
  int y;
};

extern Board board;
extern Actor ball;
extern ActorTable robots;
extern int robot_count;  // 1 + highest index of an active robot, or 0
extern ActorTable discuses;
extern int discus_count;  // 1 + highest index of an active discus, or 0

int cell_of(int p);
Direction opposite(Direction d);
void mark_for_redraw(const Actor& a);
bool touching(int ax, int ay, int bx, int by);
bool aligned_for(Direction d, int x, int y);
Point step_from(Direction d, int x, int y, int n);
bool inside_board(int x, int y);
bool wall_ahead(Direction d, int x, int y);
void for_each_active_robot(void (*op)(int index));
// Shrinks count after entry index of table has become inactive.
void trim_count(const ActorTable& table, int& count, int index);
