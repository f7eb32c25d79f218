// Plays one level from a seed and a key script with the scripted clock, and
// fingerprints the pieces after every frame, so any change to the order of the
// rules shows up as a different digest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "input/keyboard.h"

// The arrow that asks the ball for each Direction (up, left, down, right).
constexpr int ARROW_OF[4] = {ARROW_UP, ARROW_LEFT, ARROW_DOWN, ARROW_RIGHT};

struct KeyRun {
  int flags;   // ARROW_* bits held, or -1 for Escape
  int frames;  // for how many frames
};

struct Replay {
  int result = 0;
  int frames = 0;
  int robots_left = 0;
  bool ball_alive = false;
  std::uint64_t digest = 0;                // chained over every frame
  std::vector<std::uint64_t> checkpoints;  // the chained digest once 60, 120, ... frames have run
};

constexpr int REPLAY_CHECKPOINT_FRAMES = 60;

// A person's reaction: about 200 ms at 16 ms a frame. Frames are counted from 1; no key of
// a pinned play, the solver or a reference player comes before this frame, and every map
// leaves a way out to a player who keeps to it (start_rule.h).
constexpr int REACTION_FRAMES = 13;

// stop_after >= 0 presses Escape once that many frames have run, leaving the pieces
// as they stood then.
Replay replay_level(int level, std::uint32_t seed, const std::vector<KeyRun>& keys, int lives = 9,
                    int stop_after = -1);

// Where every piece stands, one line each: for failure messages.
std::string describe_pieces();

// One line of tests/rules/pinned_plays.txt:
// "level seed result frames digest keys | checkpoint checkpoint ...".
struct PinnedPlay {
  int level = 0;
  std::uint32_t seed = 0;
  int result = 0;
  int frames = 0;
  std::uint64_t digest = 0;
  std::string keys;
  std::vector<std::uint64_t> checkpoints;
};

// False for a line that is blank or only a comment; throws on a malformed one.
bool parse_pinned(const std::string& line, PinnedPlay& play);
std::string format_pinned(const PinnedPlay& play);
// The play as the rules replay it today.
PinnedPlay pin_play(int level, std::uint32_t seed, const std::string& keys);

// "L30 U12 .5 R4 E1": the arrows held (L, R, U, D, combined like "UR"; "." for none,
// "E" for Escape) and for how many frames.
std::vector<KeyRun> parse_keys(const std::string& script);
std::string format_keys(const std::vector<KeyRun>& keys);
// The frame, counted from 1, of the first key held (Escape too); 0 for a script of none.
int first_key_frame(const std::vector<KeyRun>& keys);
