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

// The geometry below runs several times per robot per frame: kept inline so the
// movement tests compile to a few comparisons.

inline int cell_of(int p) { return (p - 12) / CELL_SIZE; }

inline Direction opposite(Direction d) { return (d + 2) % 4; }

void mark_for_redraw(const Actor& a);

inline bool touching(int ax, int ay, int bx, int by) {
  int dx = ax > bx ? ax - bx : bx - ax;
  int dy = ay > by ? ay - by : by - ay;
  return dx <= CELL_SIZE && dy <= CELL_SIZE;
}

// Turning is possible only on a cell centre: across the move, the actor must be centred.
inline bool aligned_for(Direction d, int x, int y) {
  int across = (d == DIR_UP || d == DIR_DOWN) ? x : y;
  return across % CELL_SIZE == 12;
}

inline Point step_from(Direction d, int x, int y, int n) {
  switch (d) {
    case DIR_UP: return {x, y - n};
    case DIR_LEFT: return {x - n, y};
    case DIR_DOWN: return {x, y + n};
    default: return {x + n, y};
  }
}

inline bool inside_board(int x, int y) { return x >= 12 && x <= 443 && y >= 12 && y <= 443; }

// The cell the sprite's leading edge has entered at the proposed centre.
inline bool wall_ahead(Direction d, int x, int y) {
  int column = cell_of(d == DIR_RIGHT ? x + 23 : x);
  int row = cell_of(d == DIR_DOWN ? y + 23 : y);
  return board.cells[row * BOARD_SIZE + column] == CELL_WALL;
}

// Moves a piece n pixels along d, marking the cells it leaves and the cells it enters.
void move_actor(Actor& a, Direction d, int n);
void for_each_active_robot(void (*op)(int index));
// Shrinks count after entry index of table has become inactive.
void trim_count(const ActorTable& table, int& count, int index);
