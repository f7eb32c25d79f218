// SDL events as the platform delivers them, for pushing into SDL's own queue.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "common/key_events.h"

// Builds zero-filled SDL events with just the fields set here, which push_all then puts into SDL's
// queue in order.
inline SDL_Event quit_request() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

inline SDL_Event mouse_motion() {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.x = 10;
  e.motion.y = 10;
  return e;
}

inline SDL_Event mouse_click() {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  return e;
}

// Copies each event because SDL_PushEvent takes a non-const pointer; a failed push leaves the
// later events unqueued and returns to the caller, which keeps running.
inline void push_all(const std::vector<SDL_Event>& events) {
  for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 0);
}
