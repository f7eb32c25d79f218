// The game's one random generator: the 32-bit Mersenne Twister.
#pragma once
#include <array>
#include <cstdint>

// The generator's whole state, plain data so that a search can save and restore it.
constexpr int MT_N = 624;
extern std::array<std::uint32_t, MT_N> mt;
extern int mt_index;

void mt_seed(std::uint32_t seed);
std::uint32_t mt_next_u32();
int mt_next_u31();
int random_below(int bound);  // 0 .. bound - 1
// From the calendar time, once at start-up. C linkage: the scripted runs' link wraps it
// with a fixed seed (tests/web/scripted_run.cpp).
extern "C" void seed_random();
