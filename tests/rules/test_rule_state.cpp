// A saved rule state is all the rules carry from one frame to the next: with another
// level set up and played in between, restoring it plays on exactly as if nothing had
// happened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fakes.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "game/rule_state.h"
#include "input/keyboard.h"

namespace {

// What a frame leaves behind for the eye: the maze, the cells to repaint and the pieces.
std::uint64_t frame_digest() {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&](std::int64_t v) { h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull; };
  for (int cell = 0; cell < BOARD_CELLS; cell++) add(board.cells[cell] * 2 + board.redraw[cell]);
  auto add_actor = [&](const Actor& a) {
    for (std::int32_t v : {a.column, a.row, a.x, a.y, a.direction, a.active}) add(v);
  };
  add_actor(ball);
  add(robot_count);
  for (int i = 0; i < robot_count; i++) add_actor(robots[i]);
  add(discus_count);
  for (int i = 0; i < discus_count; i++) add_actor(discuses[i]);
  return h;
}

constexpr int LEVEL_A = 23;    // map 3 at cycle 2
constexpr int LEVEL_B = 58;    // map 8 at cycle 5
constexpr int SAVED_AT = 158;  // a discus in flight, the ball rolling right along row 1
constexpr int FRAMES_AFTER = 400;

// Level A's keys: a short press every 20 frames, round the four arrows, then none, so
// that the ball's turns after the save come from the list of preferred ways alone.
// Its list then starts with right; level B ends with down held, so a list not put back
// turns the ball down at the first opening.
int keys_of_a(int frame) {
  constexpr int arrows[] = {ARROW_LEFT, ARROW_DOWN, ARROW_RIGHT, ARROW_UP};
  return frame < SAVED_AT && frame % 20 < 3 ? arrows[(frame / 20) % 4] : 0;
}

// Level A up to the save, as play_level starts it; the save comes after a drawn frame,
// so the redraw grid has just been cleared.
void play_a_to_the_save() {
  fake::reset();
  mt_seed(11);
  level_number = LEVEL_A;
  reset_steering();
  setup_level();
  for (int frame = 0; frame < SAVED_AT; frame++) play_frame(keys_of_a(frame));
  board.redraw.fill(0);
}

std::vector<std::uint64_t> play_a_on() {
  std::vector<std::uint64_t> digests;
  for (int frame = SAVED_AT; frame < SAVED_AT + FRAMES_AFTER; frame++) {
    play_frame(keys_of_a(frame));
    digests.push_back(frame_digest());
  }
  return digests;
}

template <typename T>
bool same_bytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RuleState, RestoredAfterAnotherLevelItPlaysOnAsIfUninterrupted) {
  play_a_to_the_save();
  ASSERT_TRUE(ball.active);
  const std::vector<std::uint64_t> uninterrupted = play_a_on();
  ASSERT_TRUE(ball.active) << "level A must still be in play to the end of the comparison";

  play_a_to_the_save();
  ASSERT_GT(discus_count, 0);
  ASSERT_TRUE(discuses[discus_count - 1].active);
  RuleState saved;
  save_rule_state(saved);
  const std::uint64_t at_save = frame_digest();

  // Level B, another map and cycle from another seed, played through the level loop
  // with its own keys until Escape.
  mt_seed(99);
  level_number = LEVEL_B;
  lives = START_LIVES;
  int b_frames = 0;
  fake::poll = [&] {
    if (b_frames == 300) return -1;
    b_frames++;
    if (b_frames > 280) return ARROW_DOWN;
    return b_frames % 30 < 4 ? ARROW_LEFT | ARROW_RIGHT : b_frames % 30 < 8 ? ARROW_UP : 0;
  };
  ASSERT_EQ(play_level(), RESULT_GAME_OVER);
  ASSERT_EQ(b_frames, 300);
  // B left its mark on every part of the state that play can change.
  EXPECT_NE(frame_digest(), at_save);
  EXPECT_FALSE(same_bytes(board.cells, saved.board.cells));
  EXPECT_FALSE(same_bytes(board.redraw, saved.board.redraw));
  EXPECT_FALSE(same_bytes(robots, saved.robots));
  EXPECT_NE(robot_count, saved.robot_count);
  EXPECT_FALSE(same_bytes(discuses, saved.discuses));
  EXPECT_NE(preferred_directions[0], saved.preferred_directions[0]);
  EXPECT_FALSE(same_bytes(mt, saved.mt));
  EXPECT_NE(mt_index, saved.mt_index);

  restore_rule_state(saved);
  EXPECT_EQ(frame_digest(), at_save);
  const std::vector<std::uint64_t> resumed = play_a_on();
  for (int i = 0; i < FRAMES_AFTER; i++)
    ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << SAVED_AT + i << " of level A";
}

}  // namespace
