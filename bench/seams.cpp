// Stand-ins for the platform seams of the rules, for timing the rules alone. They do
// next to nothing and never allocate, so what is measured and counted is the rules.
#include <cstdio>
#include <cstdlib>

#include "audio/sound.h"
#include "common/scripted_clock.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "input/clock.h"
#include "input/keyboard.h"
#include "shell/fatal.h"

namespace seams {
int sounds_played = 0;
}

void fatal_error(const char* format, ...) {
  std::fprintf(stderr, "fatal error in a benchmark: %s\n", format);
  std::abort();
}

std::uint32_t ticks_ms() { return scripted_clock::read(); }
void sleep_ms(std::uint32_t ms) { scripted_clock::sleep(ms); }
void while_waiting(int) {}
void take_display_events() {}

void play_sound(int) { seams::sounds_played++; }

int key_flags = 0;
void clear_key_flags() { key_flags = 0; }
int poll_input() { return key_flags; }

void clear_back_buffer() {}
void draw_board() {}
void draw_lives(int) {}
void hud_text(int, const char*, ...) {}
