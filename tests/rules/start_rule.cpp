#include "start_rule.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/ball.h"
#include "game/board.h"
#include "game/maps.h"
#include "input/keyboard.h"
#include "replay.h"

namespace {

constexpr int STEP = 2;  // pixels a frame, for the ball and every robot
constexpr int ONE_CELL_FRAMES = CELL_SIZE / STEP;
constexpr int NO_REACH = 1 << 20;

bool on_centre() { return ball.x % CELL_SIZE == 12 && ball.y % CELL_SIZE == 12; }

// The ways the ball could take from here but the way back (the robots are off the board).
int ways_on(std::array<bool, 4>& open) {
  int n = 0;
  for (Direction d = 0; d < 4; d++) {
    open[d] = on_centre() && d != opposite(ball.direction) && ball_can_move(d);
    n += open[d];
  }
  return n;
}

// D at every cell centre: the fewest corridor pixels from a robot's start.
std::array<int, BOARD_CELLS> reach_from(const std::vector<int>& starts) {
  std::array<int, BOARD_CELLS> reach;
  reach.fill(NO_REACH);
  std::vector<int> queue = starts;
  for (int c : starts) reach[c] = 0;
  constexpr int SIDE[4] = {-BOARD_SIZE, -1, BOARD_SIZE, 1};
  for (size_t head = 0; head < queue.size(); head++) {
    int c = queue[head];
    for (int s : SIDE) {
      int n = c + s;
      if (board.cells[n] == CELL_WALL || reach[n] != NO_REACH) continue;
      reach[n] = reach[c] + CELL_SIZE;
      queue.push_back(n);
    }
  }
  return reach;
}

// The least D over the corridors' centre lines within 24 pixels of (x, y) on both axes.
// Between two neighbouring centres D is the lesser of the two ways round, so on each
// piece of centre line inside the square it is least at one of the piece's ends.
int nearest_reach(const std::array<int, BOARD_CELLS>& reach, int x, int y) {
  int best = NO_REACH;
  for (int c = 0; c < BOARD_CELLS; c++) {
    if (reach[c] == NO_REACH) continue;
    int cx = CELL_SIZE * (c % BOARD_SIZE) + 12, cy = CELL_SIZE * (c / BOARD_SIZE) + 12;
    for (int along_x : {1, 0}) {
      int next = c + (along_x ? 1 : BOARD_SIZE);
      if (next >= BOARD_CELLS || reach[next] == NO_REACH) continue;
      int start = along_x ? cx : cy, at = along_x ? x : y, across = along_x ? cy - y : cx - x;
      if (std::abs(across) > CELL_SIZE) continue;
      int low = std::max(start, at - CELL_SIZE), high = std::min(start + CELL_SIZE, at + CELL_SIZE);
      if (low > high) continue;
      best = std::min({best, reach[c] + low - start, reach[next] + CELL_SIZE - (high - start)});
    }
  }
  return best;
}

}  // namespace

StartCheck check_start(const char* map, int cycle, int reaction) {
  build_level(map, cycle);
  std::vector<int> starts;
  for (int i = 0; i < robot_count; i++)
    starts.push_back(robots[i].row * BOARD_SIZE + robots[i].column);
  robot_count = 0;  // the roll ignores the robots; their reach is measured apart
  reset_steering();
  std::array<int, BOARD_CELLS> reach = reach_from(starts);
  auto caught_in = [&](int t) { return nearest_reach(reach, ball.x, ball.y) <= STEP * (t - 1); };

  StartCheck check;
  check.trapped = true;
  std::array<bool, 4> open{};
  int first_caught = 0;  // before the junction: then every way is caught
  int t = 1;
  // A roll that never meets a junction is a trap too (it would have to go round and round).
  for (;; t++) {
    if (t >= reaction && ways_on(open) >= 2) break;
    if (t > 4 * BOARD_CELLS * ONE_CELL_FRAMES) return check;
    steer_ball(0);
    move_ball();
    discus_count = 0;  // a turn throws one; the rule ignores them
    if (!first_caught && caught_in(t)) first_caught = t;
  }
  check.junction_column = cell_of(ball.x);
  check.junction_row = cell_of(ball.y);
  check.frame = t;
  Actor at_junction = ball;
  std::array<Direction, 4> listed = preferred_directions;
  for (Direction d = 0; d < 4; d++) {
    if (!open[d]) continue;
    ball = at_junction;
    preferred_directions = listed;
    ball_turned = 0;
    int caught = first_caught;
    for (int u = t; u <= t + ONE_CELL_FRAMES && !caught; u++) {
      steer_ball(ARROW_OF[d]);
      move_ball();
      discus_count = 0;
      if (caught_in(u)) caught = u;
    }
    check.caught[d] = caught;
    check.trapped = check.trapped && caught != 0;
  }
  return check;
}
