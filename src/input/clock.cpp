#include "input/clock.h"

#include <SDL.h>

std::uint32_t ticks_ms() { return SDL_GetTicks(); }

void sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }

void while_waiting() { SDL_PumpEvents(); }
