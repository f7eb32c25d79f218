/*
 * Copies the rule globals out and back by value, so a saved state is untouched by later play and
 * can be restored repeatedly. A field missing from either list would make a replayed frame differ.
 */
#include "game/rule_state.h"

#include "game/ball.h"

void save_rule_state(RuleState& into) {
  into.board = board;
  into.ball = ball;
  into.robots = robots;
  into.robot_count = robot_count;
  into.discuses = discuses;
  into.discus_count = discus_count;
  into.preferred_directions = preferred_directions;
  into.ball_turned = ball_turned;
  into.mt = mt;
  into.mt_index = mt_index;
}

void restore_rule_state(const RuleState& from) {
  board = from.board;
  ball = from.ball;
  robots = from.robots;
  robot_count = from.robot_count;
  discuses = from.discuses;
  discus_count = from.discus_count;
  preferred_directions = from.preferred_directions;
  ball_turned = from.ball_turned;
  mt = from.mt;
  mt_index = from.mt_index;
}
