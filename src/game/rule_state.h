// Everything the rules of a frame read or write, as one value: a search steps back to a
// saved moment, a benchmark puts pieces back, a test shows the board it held. The
// countdown is the level loop's own and stays out.
#pragma once
#include <array>
#include <cstdint>

#include "game/board.h"
#include "game/random.h"

struct RuleState {
  Board board;  // the cells and the redraw grid
  Actor ball;
  ActorTable robots;
  int robot_count;
  ActorTable discuses;
  int discus_count;
  std::array<Direction, 4> preferred_directions;
  int ball_turned;
  std::array<std::uint32_t, MT_N> mt;
  int mt_index;
};

void save_rule_state(RuleState& into);
void restore_rule_state(const RuleState& from);
