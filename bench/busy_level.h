// The busiest moment the maps offer, kept busy for as many frames as a benchmark wants:
// level 59 (map 9 at cycle 5, 19 robots) with discuses in flight along its longest
// corridors. An ended discus is thrown again from where it started, a robot hit comes
// back where it started, and a lost ball brings every piece back to the start.
#pragma once

namespace busy {

constexpr int LEVEL = 59;
constexpr int ROBOTS = 19;
constexpr int THROWN = 4;  // discuses kept in flight besides those the ball throws

void start();
// Arrows held in a frame: a short press every few frames, so the ball turns and throws.
int keys(int frame);
// One frame of rules in the level loop's order: steering, robots choosing, the ball's
// step, robots stepping, the discus pass.
void frame(int keys);
// After a frame: keeps the level as full as at its start.
void keep_busy();
int active_robots();
// Since the program began: times every piece was brought back (a lost ball), and
// robots brought back one by one.
int restores();
int revivals();
int discuses_in_flight();

}  // namespace busy
