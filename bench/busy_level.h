// A level kept as busy as at its start for as many frames as a benchmark wants; by
// default the busiest moment the maps offer: level 59 (map 9 at cycle 5, 19 robots) with
// four discuses in flight along its longest free corridors. An ended discus is thrown again from
// where it started, a robot hit comes back where it started, and a lost ball brings every piece
// back to the start.
#pragma once

namespace busy {

constexpr int BUSIEST_LEVEL = 59;
constexpr int MAX_THROWN = 4;

// thrown: discuses kept in flight besides those the ball throws, up to MAX_THROWN.
void start(int level = BUSIEST_LEVEL, int thrown = MAX_THROWN);
// Arrows held in a frame: a short press every few frames, so the ball turns and throws.
int keys(int frame);
// After a frame: keeps the level as full as at its start.
void keep_busy();
int active_robots();
// Since the program began: times every piece was brought back (a lost ball), and
// robots brought back one by one.
int restores();
int revivals();
int discuses_in_flight();

}  // namespace busy
