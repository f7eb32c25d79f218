#include <gtest/gtest.h>

#include "game/level.h"
#include "input/keyboard.h"
#include "replay.h"

namespace {

TEST(Replay, KeyScriptsReadAndWriteTheSameWay) {
  std::vector<KeyRun> keys = parse_keys(".5 L30 UR12 D1 E1");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[2].flags, ARROW_UP | ARROW_RIGHT);
  EXPECT_EQ(keys[2].frames, 12);
  EXPECT_EQ(keys[4].flags, -1);
  EXPECT_EQ(format_keys(keys), ".5 L30 RU12 D1 E1");
}

}  // namespace

namespace {

// Scripts found by find_replay; each wins its level before the countdown ends.
struct Pinned {
  int level;
  std::uint32_t seed;
  const char* keys;
  int result;
  int frames;
  std::uint64_t digest;
};
const Pinned pinned[] = {
    {1, 1, "L20 U4 .3 L21 U10 L14 R4 D20 U17 U7 U7 U17 D19 D5 R6 D18 U18 R6", 11, 3076, 5508147232132510001u},
    {11, 3, "U3 R21 L12 U12 R4 U20 U9 L15 R19 D5 U17 R7 L19 R5 R9 D15 U22 D2 L16 R8 L14 D10 .21 R3", 26,
     2134, 13345644264409541473u},
    {2, 5, "L11 D13", 34, 1639, 82270182881961427u},
    {7, 99, "", RESULT_LIFE_LOST, 960, 17457282132692811837u},  // left alone, the ball meets a robot
};

TEST(Replay, PinnedPlaysKeepTheirOutcomeAndEveryFrame) {
  for (const Pinned& p : pinned) {
    Replay r = replay_level(p.level, p.seed, parse_keys(p.keys));
    EXPECT_EQ(r.result, p.result) << "level " << p.level;
    EXPECT_EQ(r.frames, p.frames) << "level " << p.level;
    EXPECT_EQ(r.digest, p.digest) << "level " << p.level;
  }
}

TEST(Replay, TheSameInputsGiveTheSameGame) {
  Replay a = replay_level(4, 1234, parse_keys("R40 U40 L40"));
  Replay b = replay_level(4, 1234, parse_keys("R40 U40 L40"));
  Replay c = replay_level(4, 1235, parse_keys("R40 U40 L40"));
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_NE(a.digest, c.digest);  // another seed moves the robots differently
}

}  // namespace
