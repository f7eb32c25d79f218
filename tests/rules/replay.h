// Plays one level from a seed and a key script with the scripted clock, and
// fingerprints the pieces after every frame, so any change to the order of the
// rules shows up as a different digest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KeyRun {
  int flags;   // ARROW_* bits held, or -1 for Escape
  int frames;  // for how many frames
};

struct Replay {
  int result = 0;
  int frames = 0;
  int robots_left = 0;
  bool ball_alive = false;
  std::uint64_t digest = 0;  // chained over every frame
};

Replay replay_level(int level, std::uint32_t seed, const std::vector<KeyRun>& keys, int lives = 9);

// "L30 U12 .5 R4 E1": the arrows held (L, R, U, D, combined like "UR"; "." for none,
// "E" for Escape) and for how many frames.
std::vector<KeyRun> parse_keys(const std::string& script);
std::string format_keys(const std::vector<KeyRun>& keys);
