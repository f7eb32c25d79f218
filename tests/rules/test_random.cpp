/*
 * Holds the game's generator to std::mt19937, draw for draw, and random_below to the remainder of
 * a draw's top 31 bits. The generator is one global state, so each test seeds it first, and a
 * skipped or extra draw shifts every later value.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <vector>

#include "game/random.h"

namespace {

TEST(Random, MatchesTheStandardGeneratorFromSeveralSeeds) {
  for (std::uint32_t seed : {5489u, 0u, 1u, 20261216u, 0xFFFFFFFFu}) {
    std::mt19937 reference(seed);
    mt_seed(seed);
    for (int i = 0; i < 1000000; i++) {
      std::uint32_t expected = reference();
      std::uint32_t got = mt_next_u32();
      if (got != expected) FAIL() << "seed " << seed << " draw " << i;
    }
  }
}

TEST(Random, KnownValuesOfTheDefaultSeed) {
  mt_seed(5489);
  for (std::uint32_t v : {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u})
    EXPECT_EQ(mt_next_u32(), v);
  mt_seed(5489);
  // Throws away 9999 draws, so the check below sees the 10000th.
  for (int i = 1; i < 10000; i++) mt_next_u32();
  EXPECT_EQ(mt_next_u32(), 4123659995u);
}

TEST(Random, RandomBelowIsTheRemainderOfTheTopThirtyOneBits) {
  mt_seed(5489);
  int got[6];
  for (int i = 0; i < 6; i++) got[i] = random_below(i % 2 == 0 ? 3 : 2);
  // The first draw, 3499211612, halves to 1749605806, which leaves 1 when divided by 3; the second
  // halves to 290934651, which is odd, so 1 again.
  EXPECT_EQ((std::vector<int>(got, got + 6)), (std::vector<int>{1, 1, 1, 0, 2, 1}));

  std::mt19937 reference(77);
  mt_seed(77);
  for (int i = 0; i < 10000; i++) {
    int expected = static_cast<int>(reference() >> 1) % 26;
    ASSERT_EQ(random_below(26), expected);
  }
  for (int i = 0; i < 100; i++) EXPECT_EQ(random_below(1), 0);
}

TEST(Random, SeedsFromTheCalendarSecond) {
  auto before = static_cast<std::uint32_t>(std::time(nullptr));
  seed_random();
  auto after = static_cast<std::uint32_t>(std::time(nullptr));
  std::uint32_t first = mt_next_u32();
  // Two runs started within the same second get the same sequence.
  EXPECT_TRUE(first == std::mt19937(before)() || first == std::mt19937(after)());
}

}  // namespace
