/*
 * Calls from the rules land in shared globals, which a test reads back afterwards. Two hooks let
 * it act while a level runs: poll supplies the keys, take_events runs when display events are
 * taken. Reset drops both hooks with the records, so set them after it.
 */
#include "fakes.h"

#include <cstdarg>
#include <cstdio>

#include "game/seams.h"

namespace fake {
std::vector<int> sounds;
std::vector<HudWrite> hud;
std::vector<std::string> log;
int boards_drawn = 0;
int polls = 0;
std::vector<int> polls_drawn;
std::vector<int> lives_drawn;
std::function<int()> poll;
std::function<void()> take_events;

void reset() {
  scripted_clock::reset();
  sounds.clear();
  hud.clear();
  log.clear();
  boards_drawn = 0;
  polls = 0;
  polls_drawn.clear();
  lives_drawn.clear();
  poll = nullptr;
  take_events = nullptr;
  key_flags = 0;
}
}  // namespace fake

static std::string format_text(const char* format, va_list args) {
  // Longer text is cut to 511 characters plus the terminator.
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

extern "C" void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = format_text(format, args);
  // Must come before the throw, which skips whatever follows it.
  va_end(args);
  throw FatalError(message);
}

extern "C" std::uint32_t ticks_ms() { return scripted_clock::read(); }
extern "C" void sleep_ms(std::uint32_t ms) { scripted_clock::sleep(ms); }
extern "C" void while_waiting(int) {}
extern "C" void take_display_events() {
  if (fake::take_events) fake::take_events();
}

extern "C" void play_sound(int id) {
  fake::sounds.push_back(id);
  fake::log.push_back("sound " + std::to_string(id));
}

extern "C" {
int key_flags = 0;
}
extern "C" void clear_key_flags() { key_flags = 0; }
extern "C" int poll_input() {
  // Counted before the hook runs, so a hook reading polls sees 1 on its first call.
  fake::polls++;
  return fake::poll ? fake::poll() : key_flags;
}

extern "C" void clear_back_buffer() {}
extern "C" void draw_board() {
  fake::boards_drawn++;
  fake::polls_drawn.push_back(fake::polls);
}
extern "C" void draw_lives(int lives) { fake::lives_drawn.push_back(lives); }

extern "C" void hud_text(int side, const char* format, ...) {
  va_list args;
  va_start(args, format);
  fake::hud.push_back({side, format_text(format, args)});
  // Takes the stored text because args is spent once formatted.
  fake::log.push_back("hud " + std::to_string(side) + " " + fake::hud.back().text);
  va_end(args);
}
