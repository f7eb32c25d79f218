/*
 * Checks the mapping from a controller's state to the game's key flags with one table of cases.
 * Each row gives a pad state and the flags expected; pad_keys maps the state, and both results
 * pass through names before they are compared, so a failure reads as key names rather than
 * numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "input/gamepad.h"

namespace {

constexpr std::uint32_t button(int n) { return 1u << n; }

// Bit i selects NAMES[i], so bits 0 and 2 give "Up+Left". Bits above 7 are dropped from both sides
// of the comparison: a ninth key needs a name here and a higher loop bound.
std::string names(int keys) {
  static const char* const NAMES[] = {"Up",     "Down",  "Left",   "Right",
                                      "Return", "Space", "Escape", "F2"};
  std::string out;
  for (int i = 0; i < 8; i++)
    if (keys & (1 << i)) out += std::string(out.empty() ? "" : "+") + NAMES[i];
  return out.empty() ? "nothing" : out;
}

TEST(Gamepad, ButtonsAndStickPressTheGamesKeys) {
  struct Case {
    const char* what;
    PadState pad;
    int keys;
  };
  // The stick adds at most one direction, that of the stronger axis, with y winning a tie, and
  // only beyond 16384 either way: 16385 presses, 16384 does not. The d-pad's keys are combined
  // with it, so opposite directions can be held together. Positive y is down.
  const Case cases[] = {
      {"at rest", {}, 0},
      {"d-pad up", {button(11), 0, 0}, PAD_UP},
      {"d-pad down", {button(12), 0, 0}, PAD_DOWN},
      {"d-pad left", {button(13), 0, 0}, PAD_LEFT},
      {"d-pad right", {button(14), 0, 0}, PAD_RIGHT},
      {"d-pad up and left together", {button(11) | button(13), 0, 0}, PAD_UP | PAD_LEFT},
      {"A", {button(0), 0, 0}, PAD_RETURN},
      {"Start", {button(6), 0, 0}, PAD_SPACE},
      {"Back", {button(4), 0, 0}, PAD_ESCAPE},
      {"Y", {button(3), 0, 0}, PAD_F2},
      {"B, X and Guide press nothing", {button(1) | button(2) | button(5), 0, 0}, 0},
      {"shoulders and stick clicks press nothing",
       {button(7) | button(8) | button(9) | button(10), 0, 0},
       0},
      {"stick full right", {0, 32767, 0}, PAD_RIGHT},
      {"stick full left", {0, -32768, 0}, PAD_LEFT},
      {"stick full up", {0, 0, -32768}, PAD_UP},
      {"stick full down", {0, 0, 32767}, PAD_DOWN},
      {"stick just past half right", {0, 16385, 0}, PAD_RIGHT},
      {"stick at half right: dead zone", {0, 16384, 0}, 0},
      {"stick just short of half up: dead zone", {0, 0, -16384}, 0},
      {"stick drifting both ways inside", {0, -9000, 12000}, 0},
      {"stick down-right, down stronger", {0, 20000, 25000}, PAD_DOWN},
      {"stick down-right, right stronger", {0, 25000, 20000}, PAD_RIGHT},
      {"stick up-left, left stronger, up short of half", {0, -30000, -10000}, PAD_LEFT},
      {"stick exactly diagonal goes by y", {0, -20000, 20000}, PAD_DOWN},
      {"d-pad left with stick right", {button(13), 30000, 0}, PAD_LEFT | PAD_RIGHT},
      {"d-pad up with stick up", {button(11), 0, -30000}, PAD_UP},
      {"d-pad down, stick left, A and Start",
       {button(12) | button(0) | button(6), -30000, 0},
       PAD_DOWN | PAD_LEFT | PAD_RETURN | PAD_SPACE},
  };
  for (const Case& c : cases) EXPECT_EQ(names(pad_keys(c.pad)), names(c.keys)) << c.what;
}

}  // namespace
