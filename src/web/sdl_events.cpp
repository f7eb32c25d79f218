// SDL 1.2's event queue and clock for the browser build: the game's keys from the page,
// time from the page's monotonic clock, waits that hand the page its turn.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>

#include "input/events.h"
#include "web/key_filter.h"
#include "web/page.h"
#include "web/wait.h"

namespace {
constexpr int QUEUE_SIZE = 128;  // as many events as the library's own queue holds
std::array<SDL_Event, QUEUE_SIZE> queue{};
int queue_head = 0;
int queue_count = 0;
double start_ms = 0;

KeyFilter keys;

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* /*user*/) {
  // Held keys repeat in the browser; the game wants one down and one up, as with
  // the library's key repeat off.
  if (e->repeat) return keys.held(e->key) ? EM_TRUE : EM_FALSE;
  SDLKey sym = keys.take(e->key, type == EMSCRIPTEN_EVENT_KEYDOWN,
                         {e->ctrlKey != 0, e->altKey != 0, e->metaKey != 0});
  if (sym == SDLK_UNKNOWN) return EM_FALSE;
  SDL_Event event{};
  event.type = type == EMSCRIPTEN_EVENT_KEYDOWN ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = event.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = sym;
  SDL_PushEvent(&event);
  page_key_taken(sym, event.type == SDL_KEYDOWN);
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

// The page's pads press keys themselves (pre.js): the game reads the queue as it is.
int poll_event(SDL_Event* event) { return SDL_PollEvent(event); }

void watch_pads(int /*ms_left*/) {}
