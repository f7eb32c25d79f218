#include "input/clock.h"

#include <SDL.h>

std::uint32_t ticks_ms() { return SDL_GetTicks(); }

void sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }

// Events that arrive while a frame waits are taken from the display here, so the next
// keyboard poll, whose time the countdown leaves out, only reads the queue.
void while_waiting(int /*ms_left*/) { SDL_PumpEvents(); }

void take_display_events() { SDL_PumpEvents(); }
