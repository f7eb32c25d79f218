// The game's one random generator: the 32-bit Mersenne Twister.
#pragma once
#include <cstdint>

void mt_seed(std::uint32_t seed);
std::uint32_t mt_next_u32();
int mt_next_u31();
int random_below(int bound);  // 0 .. bound - 1
void seed_random();           // from the calendar time, once at start-up
