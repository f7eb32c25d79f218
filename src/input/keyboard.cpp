#include "input/keyboard.h"

#include <SDL.h>

#include <cstdlib>

#include "game/random.h"
#include "game/seams.h"
#include "gfx/display.h"
#include "gfx/text.h"
#include "input/events.h"
#include "input/pacing.h"

extern "C" {
int key_flags = 0;
}

namespace {
constexpr std::uint32_t PAUSE_POLL_MS = 10;

// Arrow keys go by symbol only: the platform reports them with scancode 0.
int arrow_bit(SDLKey sym) {
  switch (sym) {
    case SDLK_LEFT: return ARROW_LEFT;
    case SDLK_RIGHT: return ARROW_RIGHT;
    case SDLK_UP: return ARROW_UP;
    case SDLK_DOWN: return ARROW_DOWN;
    default: return 0;
  }
}

// Waits inside the caller's frame until space or Escape; arrows and F2 are not heard here,
// so a key released while paused still counts as held afterwards.
void run_pause(bool& quit_requested) {
  show_paused();
  bool paused = true;
  while (paused) {
    sleep_ms(PAUSE_POLL_MS);
    SDL_Event event;
    while (poll_event(&event)) {
      if (event.type == SDL_QUIT) std::exit(0);
      if (event.type == SDL_VIDEOEXPOSE) show_screen_again();
      if (event.type != SDL_KEYDOWN) continue;
      if (event.key.keysym.sym == SDLK_ESCAPE) {
        quit_requested = true;
        paused = false;
      } else if (event.key.keysym.sym == SDLK_SPACE) {
        paused = false;
      }
    }
  }
  repaint_screen();
  reset_frame_deadline();  // time spent paused is not lateness
}
}  // namespace

extern "C" void clear_key_flags() { key_flags = 0; }

extern "C" int poll_input() {
  bool quit_requested = false;
  bool pause_requested = false;
  SDL_Event event;
  while (poll_event(&event)) {
    if (event.type == SDL_QUIT) std::exit(0);
    if (event.type == SDL_KEYUP) {
      key_flags &= ~arrow_bit(event.key.keysym.sym);
      continue;
    }
    if (event.type != SDL_KEYDOWN) continue;
    switch (event.key.keysym.sym) {
      case SDLK_F2: take_screenshot(); break;
      case SDLK_ESCAPE:
        quit_requested = true;
        pause_requested = false;
        break;
      case SDLK_SPACE:
        if (!quit_requested) pause_requested = true;
        break;
      default: key_flags |= arrow_bit(event.key.keysym.sym); break;
    }
  }
  if (pause_requested) run_pause(quit_requested);
  return quit_requested ? -1 : key_flags;
}

void take_screenshot() {
  char name[] = "xxxxxxxx.bmp";
  for (int i = 0; i < 8; i++) name[i] = static_cast<char>('a' + random_below(26));
  SDL_SaveBMP(get_screen(), name);  // a shot that cannot be written is simply not taken
}
