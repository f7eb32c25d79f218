// Levels played on the real display, keyboard and message screens, with the clock, the
// keys and the sounds scripted. The link wraps the game's clock, sound, poll and board
// drawing (see tests/CMakeLists.txt): time moves only when the game reads it, a script
// puts key events into SDL's own queue before each poll, and a hook sees every drawn
// frame the moment draw_board returns.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/key_events.h"
#include "common/scripted_clock.h"

namespace scripted {
using scripted_clock::now;
using scripted_clock::step_per_read;
extern int frame;  // polls since the level started
struct Sound {
  int frame;  // the polls made when it was asked for: the frame it belongs to, counted from 1
  int id;
};
extern std::vector<Sound> sounds;  // every play_sound request, in order
int sounds_of(int id);             // how many requests for this effect
extern std::vector<int> polled;    // what each poll of the level answered
// Before each poll, with the poll's index in the level: push events, change the state.
extern std::function<void(int frame)> at_poll;
// After each draw_board, the level's first full draw included.
extern std::function<void()> after_draw;

void reset();                           // before each level: clock, counts and hooks
void push_key(Uint8 type, SDLKey key);  // fails the test when SDL's queue is full
}  // namespace scripted

// Opens the dummy display and the fonts once, in a temporary folder holding sprites of
// one flat colour each (the four pieces keyed on a sparse lattice, so a stack shows
// every layer) and the game's font; the tests run there.
void start_display();

struct SpriteLook {
  const char* name;
  std::uint8_t r, g, b;
};
// Indexed like the sprite table.
extern const std::array<SpriteLook, 6> SPRITE_LOOKS;
