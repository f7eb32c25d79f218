#include "game/discus.h"

#include "game/board.h"
#include "game/robots.h"
#include "game/seams.h"

// Destroys the first active robot, by index, touching (x, y); false if none does.
static bool hit_robot(int x, int y) {
  int count = robot_count;
  for (int k = 0; k < count; k++) {
    if (robots[k].active && touching(x, y, robots[k].x, robots[k].y)) {
      destroy_robot(k);
      return true;
    }
  }
  return false;
}

void launch_discus() {
  Point at = step_from(ball.direction, ball.x, ball.y, 24);
  if (!inside_board(at.x, at.y) || wall_ahead(ball.direction, at.x, at.y)) return;
  if (hit_robot(at.x, at.y)) return;  // thrown onto a robot: it dies, no discus is made
  if (discus_count == MAX_DISCUSES) fatal_error("Too many discuses");
  Actor& discus = discuses[discus_count];
  discus = Actor{cell_of(at.x), cell_of(at.y), at.x, at.y, ball.direction, 1};
  mark_for_redraw(discus);
  discus_count++;
  play_sound(SOUND_DISCUS);
}

void discus_step(int index) {
  Actor& discus = discuses[index];
  Point next = step_from(discus.direction, discus.x, discus.y, 4);
  if (inside_board(next.x, next.y) && !wall_ahead(discus.direction, next.x, next.y) &&
      !hit_robot(next.x, next.y)) {
    move_actor(discus, discus.direction, 4);
    return;
  }
  // The end repaints where it stands; the refused place was never entered.
  mark_for_redraw(discus);
  discus.active = 0;
  trim_count(discuses, discus_count, index);
}

void move_discuses() {
  for (int j = 0; j < discus_count; j++)  // the count is read afresh: an end may shrink it
    if (discuses[j].active) discus_step(j);
}
