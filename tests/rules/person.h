// A reference player with a person's limits, for the difficulty report. It is a model with
// stated parameters, not a calibration against people: it sees the pieces only as the
// screen last showed them, `reaction` frames late (and up to PERSON_REACTION_JITTER more,
// drawn anew after each choice), holds an arrow 6 to 8 frames, never runs the rules
// ahead, plans at most two junctions ahead assuming any robot may take any open way, and
// takes a random way instead of its plan at a fixed rate. Every draw comes from its own
// generator, seeded from the level and the seed, never the game's. The same level, seed
// and reaction give the same play.
#pragma once
#include <cstdint>
#include <vector>

#include "solver.h"

constexpr int PERSON_REACTION_JITTER = 3;  // frames added to the reaction, 0 to this
constexpr int PERSON_HOLD_MIN = 6;         // frames an arrow is held
constexpr int PERSON_HOLD_MAX = 8;
constexpr int PERSON_MISTAKE_PERCENT = 5;  // decisions that take a random way
constexpr int PERSON_SAFE_FRAMES = 8;      // the margin it wants before a robot could arrive

// The reactions the difficulty report plays at: 150, 200 and 300 ms at 16 ms a frame.
constexpr int PERSON_REACTIONS[] = {9, 13, 19};

// What a test sees of a play: each arrow pressed, from which picture, after what reaction.
struct PersonChoice {
  int frame;       // the poll it pressed in, counted from 1
  int seen_frame;  // the picture it chose from: drawn after this many polls
  int reaction;    // frames it looked back for this choice, its jitter included
  int hold;        // frames it holds the arrow
};
struct PersonWatch {
  // Every stall_every-th poll takes stall_ms, so the frames after it go undrawn.
  int stall_every = 0;
  std::uint32_t stall_ms = 0;
  std::vector<PersonChoice> choices;
  std::vector<int> drawn;  // for every board drawn, the polls before it (the display's count)
};

// frames, seconds_left, won and robots_left are filled; keys holds what it pressed.
Solution play_person(int level, std::uint32_t seed, int reaction, PersonWatch* watch = nullptr);
