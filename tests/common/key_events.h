// Key events as the platform delivers them, for pushing into SDL's own queue: the tests,
// the browser tests' scripted run and the benchmarks all press keys this one way.
#pragma once
#include <SDL.h>

inline SDL_Event key_event(Uint8 type, SDLKey key) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;  // scancode stays 0, as the platform reports arrows
  return e;
}

inline SDL_Event key_down(SDLKey key) { return key_event(SDL_KEYDOWN, key); }
inline SDL_Event key_up(SDLKey key) { return key_event(SDL_KEYUP, key); }

// False when SDL's queue is full (it holds 128 events).
inline bool push_key(Uint8 type, SDLKey key) {
  SDL_Event e = key_event(type, key);
  return SDL_PushEvent(&e) == 0;
}
