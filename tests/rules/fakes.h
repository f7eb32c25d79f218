// Scripted stand-ins for everything the rules reach outside themselves (game/seams.h):
// the clock, the keyboard, drawing, sound and fatal errors. Rule tests link these
// instead of SDL.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/scripted_clock.h"

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct HudWrite {
  int side;
  std::string text;
};

namespace fake {
using scripted_clock::now;
using scripted_clock::step_per_read;
extern std::vector<int> sounds;    // every play_sound id, in order
extern std::vector<HudWrite> hud;  // every hud_text, formatted
extern std::vector<std::string>
    log;  // sounds and read-outs together, in order: "sound 3", "hud 1 10"
extern int boards_drawn;
extern int polls;                     // poll_input calls
extern std::vector<int> polls_drawn;  // for every draw_board, the polls made before it
extern std::vector<int> lives_drawn;
// Called for every poll_input; returns what the poll returns. Default: no keys.
extern std::function<int()> poll;
// Called for every take_display_events. Default: nothing.
extern std::function<void()> take_events;

void reset();
}  // namespace fake
