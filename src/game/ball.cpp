#include "game/ball.h"

#include "game/discus.h"
#include "game/seams.h"

std::array<Direction, 4> preferred_directions{DIR_UP, DIR_LEFT, DIR_DOWN, DIR_RIGHT};
int ball_turned = 0;

void reset_steering() {
  preferred_directions = {DIR_UP, DIR_LEFT, DIR_DOWN, DIR_RIGHT};
  ball_turned = 0;
}

void push_preferred(Direction d) {
  int i = 0;
  while (i < 3 && preferred_directions[i] != d) i++;
  for (; i > 0; i--) preferred_directions[i] = preferred_directions[i - 1];
  preferred_directions[0] = d;
}

// Also where robots destroy the ball: only the first position the maze allows is
// tested against them, and contact ends the ball there.
int ball_can_move(Direction d) {
  if (!ball.active || !aligned_for(d, ball.x, ball.y)) return 0;
  Point next = step_from(d, ball.x, ball.y, 2);
  if (!inside_board(next.x, next.y) || wall_ahead(d, next.x, next.y)) return 0;
  int count = robot_count;
  for (int i = 0; i < count; i++) {
    if (robots[i].active && touching(next.x, next.y, robots[i].x, robots[i].y)) {
      mark_for_redraw(ball);
      ball.active = 0;
      return 0;
    }
  }
  return 1;
}

void steer_ball(int key_flags) {
  if (key_flags & ARROW_UP) push_preferred(DIR_UP);
  if (key_flags & ARROW_DOWN) push_preferred(DIR_DOWN);
  if (key_flags & ARROW_LEFT) push_preferred(DIR_LEFT);
  if (key_flags & ARROW_RIGHT) push_preferred(DIR_RIGHT);

  // The way back is always tried last, so the ball reverses only at a dead end.
  std::array<Direction, 4> candidates = preferred_directions;
  Direction back = opposite(ball.direction);
  int n = 0;
  for (Direction d : preferred_directions)
    if (d != back) candidates[n++] = d;
  candidates[3] = back;

  for (Direction d : candidates) {
    if (ball_can_move(d)) {
      if (d != ball.direction) ball_turned = 1;
      ball.direction = d;
      return;
    }
  }
}

void move_ball() {
  if (!ball_can_move(ball.direction)) {
    ball_turned = 0;
    return;
  }
  move_actor(ball, ball.direction, 2);
  if (ball_turned) {
    ball_turned = 0;
    push_preferred(ball.direction);
    launch_discus();
  }
}
