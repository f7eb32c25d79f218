#include <gtest/gtest.h>

#include "fakes.h"
#include "input/pacing.h"

namespace {

class Pacing : public testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    fake::step_per_read = 0;
  }
};

TEST_F(Pacing, LateFramesAreCountedInWholeFramesFromHalfAFrame) {
  struct Case {
    int late_ms, skipped;
  };
  for (Case c : {Case{1, 0}, {7, 0}, {8, 1}, {23, 1}, {24, 2}, {39, 2}, {40, 3}, {1000, 63}}) {
    fake::now = 5000;
    reset_frame_deadline();
    fake::now += FRAME_MS + c.late_ms;
    EXPECT_EQ(wait_frame(), c.skipped) << c.late_ms << " ms late";
    EXPECT_EQ(frame_deadline, fake::now + FRAME_MS) << "a late frame restarts the period from now";
  }
}

TEST_F(Pacing, AnOnTimeFrameSpinsToTheDeadline) {
  fake::now = 100;
  reset_frame_deadline();
  fake::now = 105;
  fake::step_per_read = 1;  // the clock moves while the loop spins
  EXPECT_EQ(wait_frame(), 0);
  EXPECT_GE(fake::now, 116u);
  EXPECT_LE(fake::now, 118u);
  EXPECT_EQ(frame_deadline, fake::now - 1 + FRAME_MS);  // the next period starts at the last read
}

TEST_F(Pacing, ExactlyOnTheDeadlineDoesNotWait) {
  fake::now = 100;
  reset_frame_deadline();
  fake::now = 116;
  EXPECT_EQ(frame_time_left(), 0);
  EXPECT_EQ(wait_frame(), 0);  // with a frozen clock this would spin for ever if it waited
  EXPECT_EQ(frame_deadline, 132u);
}

TEST_F(Pacing, SurvivesTheTickCounterWrapping) {
  fake::now = 0xFFFFFFF8u;
  reset_frame_deadline();  // the deadline wraps past zero
  EXPECT_EQ(frame_time_left(), 16);
  fake::now = 4;  // 12 ms later
  EXPECT_EQ(frame_time_left(), 4);
  fake::now = 0x00000008u + 24;  // 24 ms late
  EXPECT_EQ(wait_frame(), 2);
}

TEST_F(Pacing, AClockThatWentBackIsSleptOff) {
  fake::now = 1000;
  reset_frame_deadline();
  fake::now = 900;  // 116 ms left, more than a frame
  fake::step_per_read = 0;
  EXPECT_EQ(wait_frame(), 0);
  EXPECT_EQ(fake::now, 1016u);  // slept the whole time left, no spinning needed
}

}  // namespace
