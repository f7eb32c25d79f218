/*
 * Each frame visits a robot twice: robot_choose_direction picks an open way, then, after the ball
 * has moved, robot_step takes 2 pixels along it. Both ask robot_can_move. A robot with no open way
 * keeps its direction.
 */
#include "game/robots.h"

#include <array>
#include <utility>

#include "game/random.h"
#include "game/seams.h"

bool robot_can_move(int index, Direction d) {
  const Actor& self = robots[index];
  if (!aligned_for(d, self.x, self.y)) return false;
  Point next = step_from(d, self.x, self.y, 2);
  if (!inside_board(next.x, next.y) || wall_ahead(d, next.x, next.y)) return false;
  int count = robot_count;
  for (int j = 0; j < count; j++) {
    // A robot's next place touches the one it stands on, so it must skip itself.
    if (j == index || !robots[j].active) continue;
    if (touching(next.x, next.y, robots[j].x, robots[j].y)) return false;
  }
  return true;
}

// Left, straight on and right in random order, the way back last. Always two draws,
// so the random sequence does not depend on the maze.
void robot_choose_direction(int index) {
  Direction d = robots[index].direction;
  std::array<Direction, 4> candidates{(d + 1) % 4, d, (d + 3) % 4, (d + 2) % 4};
  // Draws below 3 and then below 2 can give all six orders.
  std::swap(candidates[0], candidates[random_below(3)]);
  std::swap(candidates[1], candidates[1 + random_below(2)]);
  for (Direction c : candidates) {
    if (robot_can_move(index, c)) {
      robots[index].direction = c;
      return;
    }
  }
}

void robot_step(int index) {
  Actor& robot = robots[index];
  // Asked again, as robots that stepped earlier in the pass may now block the way.
  if (robot_can_move(index, robot.direction)) move_actor(robot, robot.direction, 2);
}

void destroy_robot(int index) {
  mark_for_redraw(robots[index]);
  robots[index].active = 0;
  trim_count(robots, robot_count, index);
  play_sound(SOUND_ROBOT);
}
