/*
 * Holds the board and pieces as shared globals and moves pieces over them. A move marks the cells
 * under the old and the new place, so the next draw erases the old picture.
 */
#include "game/board.h"

Board board{};
Actor ball{};
ActorTable robots{};
int robot_count = 0;
ActorTable discuses{};
int discus_count = 0;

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

void move_actor(Actor& a, Direction d, int n) {
  mark_for_redraw(a);
  Point next = step_from(d, a.x, a.y, n);
  a.x = next.x;
  a.y = next.y;
  a.column = cell_of(a.x);
  a.row = cell_of(a.y);
  mark_for_redraw(a);
}

void for_each_active_robot(void (*op)(int index)) {
  for (int i = 0; i < robot_count; i++)  // the count is read afresh: op may shrink it
    if (robots[i].active) op(i);
}

void trim_count(const ActorTable& table, int& count, int index) {
  // A gap below the top stays. With count 5 and entry 3 already inactive, losing entry 4 gives 3,
  // while losing entry 2 leaves 5.
  if (index != count - 1) return;
  count--;
  while (count > 0 && !table[count - 1].active) count--;
}
