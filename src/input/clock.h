// The millisecond clock, the one seam through which the game sees time.
#pragma once
#include <cstdint>

std::uint32_t ticks_ms();
void sleep_ms(std::uint32_t ms);
// Called over and over while a frame waits for its end. sdl12-compat shows the last
// drawn frame at an event pump, at most once per display refresh; pumping here does
// that work inside the wait, where it belongs, and not in the next keyboard poll,
// whose time the countdown leaves out.
void while_waiting();
