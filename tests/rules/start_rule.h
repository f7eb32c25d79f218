// Whether the robots of a map can catch the ball before a person can first steer it.
// The roll is the game's own ball code with no key held (tests/rules/start_rule.cpp);
// tools/map_rules.py keeps the same rule for the map tool.
#pragma once
#include <array>

struct StartCheck {
  bool trapped = false;
  int junction_column = -1, junction_row = -1;
  int frame = 0;  // T_J: the first frame whose steering finds the ball at the junction
  // For each direction (DIR_UP ... DIR_RIGHT) out of the junction but the way back, the
  // first frame a robot could touch the ball that takes it; 0 for a way with no robot in
  // reach, -1 for a way that is not open.
  std::array<int, 4> caught{-1, -1, -1, -1};
};

// With no key before frame `reaction`, the ball rolls as the game rolls it to the first
// cell centre J it stands on at a frame T_J >= reaction with two or more ways on. It is
// trapped unless some way e out of J has no frame t up to T_J + 12 (one cell into e) in
// which a robot, stepping 2 pixels a frame along the corridors from any robot mark of the
// cycle, can be at a point within 24 pixels on both axes of the ball's new centre after
// t - 1 steps (the ball's step in frame t is tested against the robots' places before
// theirs). Robots only slow each other, so the nearest mark bounds them all; walls between
// them and the ball, and discuses, are ignored.
// Builds the level with build_level, so it replaces the board and the pieces.
StartCheck check_start(const char* map, int cycle, int reaction);
