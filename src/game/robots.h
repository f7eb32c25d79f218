// Robots: a random walk through the maze, blocked by walls and by each other.
#pragma once
#include "game/board.h"

bool robot_can_move(int index, Direction d);
void robot_choose_direction(int index);
void robot_step(int index);
void destroy_robot(int index);
