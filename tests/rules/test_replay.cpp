/*
 * Replays recorded plays and compares them with the results, digests and checkpoints pinned in a
 * text file. parse_pinned turns a line into a PinnedPlay, pin_play plays its level, seed and keys
 * again, and on a mismatch departure looks up the first checkpoint that differs and replays up to
 * both ends of that stretch to describe the pieces. The replays run on the game's global state, so
 * describe_pieces tells of whichever replay ran last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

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
  // Flags do not keep the order of the letters, so UR12 is written back as RU12.
  EXPECT_EQ(format_keys(keys), ".5 L30 RU12 D1 E1");
}

}  // namespace

namespace {

std::vector<PinnedPlay> read_pinned_plays() {
  std::ifstream file(QUANDRIX_PINNED_PLAYS);
  std::vector<PinnedPlay> plays;
  std::string line;
  PinnedPlay play;
  // A file that cannot be opened gives no lines and so an empty list, which the test of the
  // outcomes rejects before its loop could pass on nothing.
  while (std::getline(file, line))
    if (parse_pinned(line, play)) plays.push_back(play);
  return plays;
}

std::string pieces_after(const PinnedPlay& p, int frames) {
  replay_level(p.level, p.seed, parse_keys(p.keys), START_LIVES, frames);
  return describe_pieces();
}

// Names the first stretch of frames where the replay leaves the pinned one, with the
// pieces where the two still agreed and where they no longer do.
std::string departure(const PinnedPlay& pinned, const PinnedPlay& now) {
  size_t same = 0;
  while (same < pinned.checkpoints.size() && same < now.checkpoints.size() &&
         pinned.checkpoints[same] == now.checkpoints[same])
    same++;
  // Two agreeing checkpoints of 60 frames give from 120 and to 180, named as frames 121 to 180.
  // The longer play's length caps the end when the last stretch is not a full one.
  int from = static_cast<int>(same) * REPLAY_CHECKPOINT_FRAMES;
  int to = std::min(from + REPLAY_CHECKPOINT_FRAMES, std::max(pinned.frames, now.frames));
  std::ostringstream out;
  out << "level " << pinned.level << " seed " << pinned.seed
      << " departs from its pinned play in frames " << from + 1 << " to " << to << ": now result "
      << now.result << " after " << now.frames << " frames (pinned: " << pinned.result << " after "
      << pinned.frames << ")\n"
      << "pieces after frame " << from << ", the last checkpoint that agrees:\n"
      << pieces_after(pinned, from) << "pieces after frame " << to << " now:\n"
      << pieces_after(pinned, to);
  return out.str();
}

TEST(Replay, PinnedPlaysKeepTheirOutcomeAndEveryFrame) {
  std::vector<PinnedPlay> plays = read_pinned_plays();
  ASSERT_FALSE(plays.empty()) << "no plays read from " << QUANDRIX_PINNED_PLAYS;
  for (const PinnedPlay& p : plays) {
    PinnedPlay now = pin_play(p.level, p.seed, p.keys);
    bool same = now.result == p.result && now.frames == p.frames && now.digest == p.digest &&
                now.checkpoints == p.checkpoints;
    // The message is built only when the check fails, so the two extra replays in departure cost a
    // passing run nothing.
    EXPECT_TRUE(same) << departure(p, now);
  }
}

TEST(Replay, NoPinnedPlayPressesAKeyBeforeAPersonCould) {
  EXPECT_EQ(first_key_frame(parse_keys(".12 L1")), REACTION_FRAMES);
  // Frames count from 1: five idle frames and a run of length 0 put the first key in frame 6. A
  // script with no key gives 0.
  EXPECT_EQ(first_key_frame(parse_keys(".5 .0 R3")), 6);
  EXPECT_EQ(first_key_frame(parse_keys(".40")), 0);
  for (const PinnedPlay& p : read_pinned_plays()) {
    int first = first_key_frame(parse_keys(p.keys));
    EXPECT_TRUE(first == 0 || first >= REACTION_FRAMES)
        << "level " << p.level << " seed " << p.seed << ": a key in frame " << first;
  }
}

TEST(Replay, EveryLevelHasAPinnedWin) {
  std::set<int> won;
  for (const PinnedPlay& p : read_pinned_plays())
    if (p.result > 0 && p.result != RESULT_WON_UNPLAYED) won.insert(p.level);
  for (int level = 1; level <= 60; level++)
    EXPECT_TRUE(won.count(level)) << "level " << level << " has no winning play in "
                                  << QUANDRIX_PINNED_PLAYS;
}

TEST(Replay, DeparturesAreNamedByTheirFirstStretch) {
  PinnedPlay pinned = read_pinned_plays().front();
  ASSERT_GT(pinned.checkpoints.size(), 3u);
  PinnedPlay changed = pinned;
  changed.checkpoints[2] ^= 1;  // as if the play had left the pinned one in frames 121 to 180
  std::string message = departure(changed, pin_play(pinned.level, pinned.seed, pinned.keys));
  EXPECT_NE(message.find("in frames 121 to 180"), std::string::npos) << message;
  EXPECT_NE(message.find("pieces after frame 120, the last"), std::string::npos) << message;
  // departure replayed up to frame 180 last, so the global pieces are still those it printed at
  // the end.
  EXPECT_NE(message.find(describe_pieces()), std::string::npos)
      << message;  // the pieces at frame 180
}

TEST(Replay, PinnedPlaysReadAndWriteTheSameWay) {
  const std::string line = "7 99 0 960 17457282132692811837 | 5 6";
  PinnedPlay p;
  ASSERT_TRUE(parse_pinned(line + "  # a comment", p));
  EXPECT_EQ(p.keys, "");
  EXPECT_EQ(p.checkpoints, (std::vector<std::uint64_t>{5, 6}));
  EXPECT_EQ(format_pinned(p), line);
  // The keys stand between the fifth number and the bar, and the checkpoints after the bar may be
  // missing.
  ASSERT_TRUE(parse_pinned("3 4 55 373 12 L1 .83 D1 |", p));
  EXPECT_EQ(p.keys, "L1 .83 D1");
  EXPECT_FALSE(parse_pinned("   # only a comment", p));
  EXPECT_THROW(parse_pinned("3 4 55", p), std::invalid_argument);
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
