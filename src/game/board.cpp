#include "game/board.h"

Board board{};
Actor ball{};
ActorTable robots{};
int robot_count = 0;
ActorTable discuses{};
int discus_count = 0;

int cell_of(int p) { return (p - 12) / CELL_SIZE; }

Direction opposite(Direction d) { return (d + 2) % 4; }

static void mark_cell(int column, int row) { board.redraw[row * BOARD_SIZE + column] = 1; }

// The cells under the sprite's four corner pixels.
void mark_for_redraw(const Actor& a) {
  int c1 = cell_of(a.x), c2 = cell_of(a.x + 23);
  int r1 = cell_of(a.y), r2 = cell_of(a.y + 23);
  mark_cell(c1, r1);
  mark_cell(c2, r1);
  mark_cell(c1, r2);
  mark_cell(c2, r2);
}

static int distance(int a, int b) { return a > b ? a - b : b - a; }

bool touching(int ax, int ay, int bx, int by) {
  return distance(ax, bx) <= CELL_SIZE && distance(ay, by) <= CELL_SIZE;
}

// Turning is possible only on a cell centre: across the move, the actor must be centred.
bool aligned_for(Direction d, int x, int y) {
  int across = (d == DIR_UP || d == DIR_DOWN) ? x : y;
  return across % CELL_SIZE == 12;
}

Point step_from(Direction d, int x, int y, int n) {
  switch (d) {
    case DIR_UP: return {x, y - n};
    case DIR_LEFT: return {x - n, y};
    case DIR_DOWN: return {x, y + n};
    default: return {x + n, y};
  }
}

bool inside_board(int x, int y) { return x >= 12 && x <= 443 && y >= 12 && y <= 443; }

// The cell the sprite's leading edge has entered at the proposed centre.
bool wall_ahead(Direction d, int x, int y) {
  int column = cell_of(d == DIR_RIGHT ? x + 23 : x);
  int row = cell_of(d == DIR_DOWN ? y + 23 : y);
  return board.cells[row * BOARD_SIZE + column] == CELL_WALL;
}

void for_each_active_robot(void (*op)(int index)) {
  for (int i = 0; i < robot_count; i++)  // the count is read afresh: op may shrink it
    if (robots[i].active) op(i);
}

void trim_count(const ActorTable& table, int& count, int index) {
  if (index != count - 1) return;
  count--;
  while (count > 0 && !table[count - 1].active) count--;
}
