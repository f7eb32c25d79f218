/*
 * Keeps a table of words that mt_next_u32 hands out one by one, each scrambled by shifts, and
 * regenerates the table in place once it is used up.
 */
#include "game/random.h"

#include <array>
#include <ctime>

std::array<std::uint32_t, MT_N> mt{};
int mt_index = MT_N;

namespace {
constexpr int MT_M = 397;

void mt_regenerate() {
  for (int k = 0; k < MT_N; k++) {
    std::uint32_t y = (mt[k] & 0x80000000u) | (mt[(k + 1) % MT_N] & 0x7FFFFFFFu);
    mt[k] = mt[(k + MT_M) % MT_N] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
  mt_index = 0;
}
}  // namespace

void mt_seed(std::uint32_t seed) {
  mt[0] = seed;
  for (int i = 1; i < MT_N; i++)
    mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  // Marks the table as used up, so the first draw regenerates it.
  mt_index = MT_N;
}

std::uint32_t mt_next_u32() {
  if (mt_index >= MT_N) mt_regenerate();
  std::uint32_t y = mt[mt_index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// The shift keeps the int non-negative, so random_below's remainder is too.
int mt_next_u31() { return static_cast<int>(mt_next_u32() >> 1); }

int random_below(int bound) { return mt_next_u31() % bound; }

extern "C" void seed_random() { mt_seed(static_cast<std::uint32_t>(std::time(nullptr))); }
