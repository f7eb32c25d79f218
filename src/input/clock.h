// The millisecond clock, the one seam through which the game sees time.
#pragma once
#include <cstdint>

std::uint32_t ticks_ms();
void sleep_ms(std::uint32_t ms);
