// Stand-ins for the seams of the rules (game/seams.h), for timing the rules alone. They do
// next to nothing and never allocate, so what is measured and counted is the rules.
#include <cstdio>
#include <cstdlib>

#include "common/scripted_clock.h"
#include "game/seams.h"

namespace seams {
int sounds_played = 0;
}

extern "C" void fatal_error(const char* format, ...) {
  std::fprintf(stderr, "fatal error in a benchmark: %s\n", format);
  std::abort();
}

extern "C" std::uint32_t ticks_ms() { return scripted_clock::read(); }
extern "C" void sleep_ms(std::uint32_t ms) { scripted_clock::sleep(ms); }
extern "C" void while_waiting(int) {}
extern "C" void take_display_events() {}

extern "C" void play_sound(int) { seams::sounds_played++; }

extern "C" {
int key_flags = 0;
}
extern "C" void clear_key_flags() { key_flags = 0; }
extern "C" int poll_input() { return key_flags; }

extern "C" void clear_back_buffer() {}
extern "C" void draw_board() {}
extern "C" void draw_lives(int) {}
extern "C" void hud_text(int, const char*, ...) {}
