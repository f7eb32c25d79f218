// The millisecond clock, the one seam through which the game sees time.
#pragma once
#include <cstdint>

std::uint32_t ticks_ms();
void sleep_ms(std::uint32_t ms);
// Called over and over while a frame waits for its end, with the milliseconds left: the
// display's events are read here rather than in the next keyboard poll, whose time the
// countdown leaves out.
void while_waiting(int ms_left);
