#include "input/clock.h"

#include <SDL.h>

std::uint32_t ticks_ms() { return SDL_GetTicks(); }

void sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }

// Showing a frame takes a few milliseconds; started any later it would overrun the
// frame, which the pacing then absorbs as a longer frame.
constexpr int PRESENT_MARGIN_MS = 4;

void while_waiting(int ms_left) {
  if (ms_left > PRESENT_MARGIN_MS) SDL_PumpEvents();
}
