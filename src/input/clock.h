// The millisecond clock, the one seam through which the game sees time.
#pragma once
#include <cstdint>

std::uint32_t ticks_ms();
void sleep_ms(std::uint32_t ms);
// Called over and over while a frame waits for its end, with the milliseconds left: the
// display's events are read here rather than in the next keyboard poll, whose time the
// countdown leaves out.
void while_waiting(int ms_left);
// Called at the start of every frame, before the keyboard poll's time is taken: the display's
// events are read here too, since a late or undrawn frame does not wait. Reading them can
// mean asking the display server (a window hidden or shown, the focus moved), and that
// time belongs to the frame, not to the poll, which the countdown leaves out.
void take_display_events();
