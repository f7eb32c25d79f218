#include "game/seams.h"

#include <SDL.h>

#include "input/events.h"

extern "C" std::uint32_t ticks_ms() { return SDL_GetTicks(); }

extern "C" void sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }

// Events that arrive while a frame waits are taken from the display here, so the next
// keyboard poll, whose time the countdown leaves out, only reads the queue.
extern "C" void while_waiting(int ms_left) {
  SDL_PumpEvents();
  watch_pads(ms_left);
}

extern "C" void take_display_events() { SDL_PumpEvents(); }
