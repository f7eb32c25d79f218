// The game on a scripted clock with scripted keys and a fixed seed, the same program
// natively and in the browser, stopping at five pictures: the title, level 1's first
// frame, PAUSED, the win screen and the failure screen. Level 1 is won by its pinned
// play (tests/rules/pinned_plays.txt, paused once on the way), level 2 is lost with no
// key pressed. The link wraps the clock, the seed, the sounds, the level's poll, the
// board drawing and the update of a big message (see tests/web/CMakeLists.txt);
// natively each picture is written as a BMP into $QUANDRIX_CHECKPOINTS, in the browser
// the page keeps a copy of its canvas.
#include <SDL.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/key_events.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "game/seams.h"
#include "gfx/display.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
EM_JS(void, keep_canvas, (const char* name), {
  var q = Module.quandrix;
  q.checkpoints = q.checkpoints || {};
  q.checkpoints[UTF8ToString(name)] = q.canvas.toDataURL('image/png');
});
#endif

namespace {
constexpr int PAUSE_AT_POLL = 40;

int polls_in_level = 0;
int level_seen = 0;
int big_messages = 0;
bool level1_drawn = false;
int held = 0;
std::vector<int> level1_keys;  // arrow flags at each poll of level 1

void checkpoint(const char* name) {
#ifdef __EMSCRIPTEN__
  keep_canvas(name);
#else
  const char* folder = std::getenv("QUANDRIX_CHECKPOINTS");
  std::string path = std::string(folder != nullptr ? folder : ".") + "/" + name + ".bmp";
  SDL_SaveBMP(get_screen(), path.c_str());
  // A test that needs only the first pictures stops the run there.
  const char* last = std::getenv("QUANDRIX_STOP_AFTER");
  if (last != nullptr && std::string(last) == name) std::exit(0);
#endif
}

void set_held(int wanted) {
  const std::pair<int, SDLKey> arrows[] = {{ARROW_LEFT, SDLK_LEFT},
                                           {ARROW_RIGHT, SDLK_RIGHT},
                                           {ARROW_UP, SDLK_UP},
                                           {ARROW_DOWN, SDLK_DOWN}};
  for (auto [flag, key] : arrows) {
    if ((held & flag) != 0 && (wanted & flag) == 0) push_key(SDL_KEYUP, key);
    if ((held & flag) == 0 && (wanted & flag) != 0) push_key(SDL_KEYDOWN, key);
  }
  held = wanted;
}

// "L20 U4 .3 RU12": arrows (or "." for none) held for so many polls.
std::vector<int> expand_keys(const char* script) {
  std::vector<int> flags;
  for (const char* c = script; *c != 0;) {
    int wanted = 0;
    for (; *c != 0 && (std::isalpha(static_cast<unsigned char>(*c)) != 0 || *c == '.'); c++) {
      if (*c == 'L') wanted |= ARROW_LEFT;
      if (*c == 'R') wanted |= ARROW_RIGHT;
      if (*c == 'U') wanted |= ARROW_UP;
      if (*c == 'D') wanted |= ARROW_DOWN;
    }
    int count = std::atoi(c);
    while (std::isdigit(static_cast<unsigned char>(*c)) != 0) c++;
    while (*c == ' ') c++;
    flags.insert(flags.end(), static_cast<size_t>(count), wanted);
  }
  return flags;
}
}  // namespace

// The link options of QUANDRIX_SCRIPTED_WRAPS (tests/web/level1_play.cmake) send the
// game's calls of these here, and those of its clock to tests/common/clock_wraps.cpp.
QUANDRIX_WRAP(play_sound);
QUANDRIX_WRAP(seed_random);
QUANDRIX_WRAP(poll_input);
QUANDRIX_WRAP(draw_board);
QUANDRIX_WRAP(SDL_UpdateRect);

// Natively each effect the game asks for is noted (the page notes them in its mixer).
extern "C" void __wrap_play_sound(int id) {
#ifndef __EMSCRIPTEN__
  const char* folder = std::getenv("QUANDRIX_CHECKPOINTS");
  std::string path = std::string(folder != nullptr ? folder : ".") + "/sounds.txt";
  if (std::FILE* log = std::fopen(path.c_str(), "a")) {
    std::fprintf(log, "%d\n", id);
    std::fclose(log);
  }
#endif
  __real_play_sound(id);
}

extern "C" void __wrap_seed_random() {
  mt_seed(QUANDRIX_LEVEL1_SEED);
  level1_keys = expand_keys(QUANDRIX_LEVEL1_KEYS);
}

extern "C" int __wrap_poll_input() {
  if (level_number != level_seen) {
    level_seen = level_number;
    polls_in_level = 0;
  }
  int at = polls_in_level++;
  bool level1 = level_number == 1;
  set_held(level1 && at < static_cast<int>(level1_keys.size()) ? level1_keys[at] : 0);
  if (level1 && at == PAUSE_AT_POLL) push_key(SDL_KEYDOWN, SDLK_SPACE);
  return __real_poll_input();
}

extern "C" void __wrap_draw_board() {
  __real_draw_board();
  if (!level1_drawn && level_number == 1) {
    level1_drawn = true;
    checkpoint("level1");
  }
}

// Only a big message updates the whole display this way; they come in the script's order.
extern "C" void __wrap_SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  __real_SDL_UpdateRect(screen, x, y, w, h);
  switch (big_messages++) {
    case 0:
      checkpoint("title");
      push_key(SDL_KEYDOWN, SDLK_RETURN);
      break;
    case 1:
      checkpoint("paused");
      push_key(SDL_KEYDOWN, SDLK_SPACE);
      break;
    case 2:
      checkpoint("win");
      push_key(SDL_KEYDOWN, SDLK_RETURN);
      break;
    default: checkpoint("failure"); std::exit(0);
  }
}
