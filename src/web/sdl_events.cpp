// SDL 1.2's event queue and clock for the browser build: the game's keys from the page,
// time from the page's monotonic clock, waits that hand the page its turn.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstring>

#include "web/wait.h"

namespace {
constexpr int QUEUE_SIZE = 128;  // as many events as the library's own queue holds
std::array<SDL_Event, QUEUE_SIZE> queue{};
int queue_head = 0;
int queue_count = 0;
double start_ms = 0;

struct GameKey {
  const char* name;
  SDLKey sym;
};
// Only these are taken from the browser; every other key keeps its browser meaning.
constexpr std::array<GameKey, 8> GAME_KEYS = {{{"ArrowLeft", SDLK_LEFT},
                                               {"ArrowRight", SDLK_RIGHT},
                                               {"ArrowUp", SDLK_UP},
                                               {"ArrowDown", SDLK_DOWN},
                                               {" ", SDLK_SPACE},
                                               {"Enter", SDLK_RETURN},
                                               {"Escape", SDLK_ESCAPE},
                                               {"F2", SDLK_F2}}};

SDLKey game_key(const EmscriptenKeyboardEvent* e) {
  if (e->ctrlKey || e->altKey || e->metaKey) return SDLK_UNKNOWN;
  for (const GameKey& k : GAME_KEYS)
    if (std::strcmp(e->key, k.name) == 0) return k.sym;
  return SDLK_UNKNOWN;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* /*user*/) {
  SDLKey sym = game_key(e);
  if (sym == SDLK_UNKNOWN) return EM_FALSE;
  // Held keys repeat in the browser; the game wants one down and one up, as with
  // the library's key repeat off.
  if (e->repeat) return EM_TRUE;
  SDL_Event event{};
  event.type = type == EMSCRIPTEN_EVENT_KEYDOWN ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = event.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = sym;
  SDL_PushEvent(&event);
  return EM_TRUE;  // the page does nothing else with the game's keys
}

struct Start {
  Start() {
    start_ms = emscripten_get_now();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
  }
} start;
}  // namespace

extern "C" {

Uint32 SDL_GetTicks(void) { return static_cast<Uint32>(emscripten_get_now() - start_ms); }

void SDL_Delay(Uint32 ms) {
  // Nothing is waiting to be shown (the canvas has it all already), so a zero delay
  // needs no turn of the page.
  if (ms > 0) page_wait(static_cast<int>(ms));
}

void SDL_PumpEvents(void) {}

int SDL_PollEvent(SDL_Event* event) {
  if (queue_count == 0) return 0;
  if (event != nullptr) {
    *event = queue[queue_head];
    queue_head = (queue_head + 1) % QUEUE_SIZE;
    queue_count--;
  }
  return 1;
}

int SDL_PushEvent(SDL_Event* event) {
  if (queue_count == QUEUE_SIZE) return -1;
  queue[(queue_head + queue_count) % QUEUE_SIZE] = *event;
  queue_count++;
  return 0;
}
}
