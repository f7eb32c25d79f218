// Scripted stand-ins for everything the rules reach outside themselves: the clock,
// the keyboard, drawing, sound and fatal errors. Rule tests link these instead of SDL.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct HudWrite {
  int side;
  std::string text;
};

namespace fake {
extern std::uint32_t now;            // the millisecond clock
extern std::uint32_t step_per_read;  // how far the clock moves at every read
extern std::vector<int> sounds;      // every play_sound id, in order
extern std::vector<HudWrite> hud;    // every hud_text, formatted
extern std::vector<std::string>
    log;  // sounds and read-outs together, in order: "sound 3", "hud 1 10"
extern int boards_drawn;
extern std::vector<int> lives_drawn;
// Called for every poll_input; returns what the poll returns. Default: no keys.
extern std::function<int()> poll;

void reset();
}  // namespace fake
