// Finds key scripts that clear a level, by beam search over the ball's junctions, and
// plays the same level as an ordinary player would, for the difficulty report. Both
// run the real rules through play_frame with the scripted seams; effort is counted in
// states expanded, never in time, so a run gives the same script on any machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "replay.h"

struct Solution {
  bool won = false;
  int frames = 0;        // frames played when the last robot went (or when the play ended)
  int seconds_left = 0;  // the countdown then, as play_level returns it
  int robots = 0;        // robots at the start
  int robots_left = 0;   // the fewest left with the ball alive, if not won
  long nodes = 0;        // junction states simulated: the work done
  std::vector<KeyRun> keys;
  int lost_frame = 0;  // if not won: the frame the longest play lost in,
  std::string loss;    // and how ("frame 48: robot from (1, 5)", "frame 3750: time up")
};

// Keeps the beam_width best states at every junction depth. Like a person, it presses no
// key before frame REACTION_FRAMES: the search starts at the ball's first junction after.
Solution solve_level(int level, std::uint32_t seed, int beam_width);

// How many key sequences over the first `decisions` junctions after the reaction keep the
// ball alive (or win) through them, trying every one: 0 means the start is lost whatever a
// person does.
long surviving_starts(int level, std::uint32_t seed, int decisions);

// Greedy and short-sighted: at a junction it turns toward the nearest robot in a
// straight line two or more cells off (so its discus flies at it), keeps out of a
// corridor with a robot four cells ahead or nearer, and otherwise picks at random from
// its own generator, never the game's.
Solution play_reference(int level, std::uint32_t seed);
