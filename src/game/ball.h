// The player's ball: steering from the held arrows and the 2-pixel step.
#pragma once
#include <array>
#include "game/board.h"

extern std::array<Direction, 4> preferred_directions;  // most recently asked-for first
extern int ball_turned;

void reset_steering();
void push_preferred(Direction d);
int ball_can_move(Direction d);
void steer_ball(int key_flags);
void move_ball();
