// The game's clock sent to the scripted clock, for the programs that link with its seams
// wrapped (-Wl,--wrap=ticks_ms, sleep_ms and while_waiting): the screen tests, and the
// scripted run natively and as a page.
#include "common/scripted_clock.h"
#include "game/seams.h"

QUANDRIX_WRAP(ticks_ms);
QUANDRIX_WRAP(sleep_ms);
QUANDRIX_WRAP(while_waiting);

extern "C" std::uint32_t __wrap_ticks_ms() { return scripted_clock::read(); }
extern "C" void __wrap_sleep_ms(std::uint32_t ms) { scripted_clock::sleep(ms); }
// A scripted frame has no display events to read while it waits.
extern "C" void __wrap_while_waiting(int) {}
