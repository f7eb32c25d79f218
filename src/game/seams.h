// The one place the rules reach outside themselves: drawing, sound, the clock, the
// keyboard, the display's events and the fatal error. The platform defines these
// (src/gfx, src/audio, src/input, src/shell; src/web/clock.cpp in a page), the rules'
// tests stand in for them (tests/rules/fakes.cpp), and so do the benchmarks
// (bench/seams.cpp). Every one of those files includes this header.
//
// C linkage, for two reasons: C allows no overloads, so a definition written extern "C"
// (as each of them is) that no longer matches its declaration here is a compile error,
// not a second function the rules never call; and a link wrap names the function as it
// is written (QUANDRIX_WRAP below).
#pragma once
#include <cstdint>

// play_sound's effects
constexpr int SOUND_BALL = 0;
constexpr int SOUND_DISCUS = 1;
constexpr int SOUND_ROBOT = 2;
constexpr int SOUND_TICK = 3;
constexpr int SOUND_TIMEUP = 4;

// key_flags and poll_input's answer
constexpr int ARROW_LEFT = 1;
constexpr int ARROW_RIGHT = 2;
constexpr int ARROW_UP = 4;
constexpr int ARROW_DOWN = 8;

// hud_text's read-outs, either side of the board
constexpr int HUD_LEFT = 0;
constexpr int HUD_RIGHT = 1;

extern "C" {
// Drawing (gfx/): the back buffer cleared, the board's changed cells and the pieces
// drawn and shown, the lives panel, a read-out.
void clear_back_buffer();
void draw_board();
void draw_lives(int lives);
void hud_text(int side, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sound (audio/)
void play_sound(int id);

// The clock (input/clock.cpp), the one way the game sees time.
std::uint32_t ticks_ms();
void sleep_ms(std::uint32_t ms);
// Called over and over while a frame waits for its end, with the milliseconds left: the
// display's events are read here rather than in the next keyboard poll, whose time the
// countdown leaves out.
void while_waiting(int ms_left);
// Called at the start of every frame, before the keyboard poll's time is taken: the
// display's events are read here too, since a late or undrawn frame does not wait.
// Reading them can mean asking the display server (a window hidden or shown, the focus
// moved), and that time belongs to the frame, not to the poll.
void take_display_events();

// The keyboard (input/keyboard.cpp): held arrows, pause, Escape, screenshots.
extern int key_flags;
void clear_key_flags();
int poll_input();  // -1 to leave the level, otherwise key_flags

// Every failure the game detects ends here: one line on standard error, status 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

// A link wrap (-Wl,--wrap=NAME) sends every call of NAME from another file to
// __wrap_NAME, which reaches the game's own through __real_NAME. QUANDRIX_WRAP(NAME), in
// the file that defines the wrap, declares both with NAME's own type, so a wrap (defined
// extern "C") that no longer matches NAME is a compile error; and it keeps a reference
// to __real_NAME, which only the link option defines, so a wrap the link leaves out is
// a link error. NAME must have C linkage: a seam above, a function whose header says
// it is wrapped, or SDL's own SDL_UpdateRect (tests/web/scripted_run.cpp).
#define QUANDRIX_WRAP(name)                               \
  extern "C" decltype(name) __wrap_##name, __real_##name; \
  [[gnu::used]] static auto* const quandrix_real_##name = &__real_##name
