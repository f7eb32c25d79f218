// The game's clock in a page. A timer in the browser fires late by a millisecond or
// more (and by 4 once timers nest), so a frame's wait sleeps on a timer until a few
// milliseconds are left and takes the rest in bare turns of the page, which come back
// within a fraction of a millisecond.
#include "game/seams.h"

#include <SDL.h>

#include "web/wait.h"

namespace {
constexpr int WAIT_TIMER_MARGIN_MS = 5;
}

extern "C" std::uint32_t ticks_ms() { return SDL_GetTicks(); }

extern "C" void sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }

// The page hands its events over in its own turns, which the frame's wait gives it.
extern "C" void take_display_events() {}

extern "C" void while_waiting(int ms_left) {
  page_wait(ms_left > WAIT_TIMER_MARGIN_MS ? ms_left - WAIT_TIMER_MARGIN_MS + 1 : 0);
}
