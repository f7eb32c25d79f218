#include "busy_level.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/ball.h"
#include "game/board.h"
#include "game/maps.h"
#include "game/random.h"
#include "game/rule_state.h"
#include "input/keyboard.h"

namespace busy {
namespace {

int robots_at_start = 0;
int thrown_count = 0;
RuleState at_start;
int restore_count = 0;
int revive_count = 0;
std::array<Actor, MAX_THROWN> throws;

void mark_pieces() {
  if (ball.active) mark_for_redraw(ball);
  for (int i = 0; i < robot_count; i++)
    if (robots[i].active) mark_for_redraw(robots[i]);
  for (int i = 0; i < discus_count; i++)
    if (discuses[i].active) mark_for_redraw(discuses[i]);
}

// Cells of floor straight ahead of a cell centre, up to a wall or to a cell where a
// piece starts: a discus thrown there flies its whole way at first.
int run_length(int column, int row, Direction d, const std::vector<int>& occupied) {
  int n = 0;
  for (;;) {
    Point p = step_from(d, column, row, 1);
    if (p.x < 0 || p.x >= BOARD_SIZE || p.y < 0 || p.y >= BOARD_SIZE) return n;
    int cell = p.y * BOARD_SIZE + p.x;
    if (board.cells[cell] == CELL_WALL) return n;
    if (std::find(occupied.begin(), occupied.end(), cell) != occupied.end()) return n;
    column = p.x;
    row = p.y;
    n++;
  }
}

// The longest straight flights of the map, one per row or column.
void choose_throws() {
  struct Flight {
    int length, column, row;
    Direction d;
  };
  // The cells where pieces start, and their neighbours: a discus starting next to a
  // robot would hit it at once.
  std::vector<int> occupied;
  auto occupy = [&](const Actor& a) {
    for (int dr = -1; dr <= 1; dr++)
      for (int dc = -1; dc <= 1; dc++)
        occupied.push_back((a.row + dr) * BOARD_SIZE + a.column + dc);
  };
  occupy(ball);
  for (int i = 0; i < robot_count; i++) occupy(robots[i]);
  std::vector<Flight> flights;
  for (int r = 0; r < BOARD_SIZE; r++)
    for (int c = 0; c < BOARD_SIZE; c++) {
      int cell = r * BOARD_SIZE + c;
      if (board.cells[cell] != CELL_FLOOR) continue;
      if (std::find(occupied.begin(), occupied.end(), cell) != occupied.end()) continue;
      for (Direction d : {DIR_RIGHT, DIR_DOWN})
        flights.push_back({run_length(c, r, d, occupied), c, r, d});
    }
  std::stable_sort(flights.begin(), flights.end(),
                   [](const Flight& a, const Flight& b) { return a.length > b.length; });
  std::vector<int> lines_used;
  int n = 0;
  for (const Flight& f : flights) {
    int line = f.d == DIR_RIGHT ? f.row : 100 + f.column;
    if (std::find(lines_used.begin(), lines_used.end(), line) != lines_used.end()) continue;
    lines_used.push_back(line);
    throws[n] = Actor{f.column, f.row, CELL_SIZE * f.column + 12, CELL_SIZE * f.row + 12, f.d, 1};
    if (++n == thrown_count) return;
  }
  std::fprintf(stderr, "busy level: not enough corridors for %d discuses\n", thrown_count);
  std::exit(1);
}

void place_throws() {
  for (int i = 0; i < thrown_count; i++) {
    discuses[i] = throws[i];
    mark_for_redraw(discuses[i]);
  }
  discus_count = std::max(discus_count, thrown_count);
}

}  // namespace

void start(int level, int thrown) {
  mt_seed(20240601);
  level_number = level;
  reset_steering();
  setup_level();
  if (robot_count == 0 || !ball.active || thrown < 0 || thrown > MAX_THROWN) {
    std::fprintf(stderr, "busy level: level %d cannot be played busy\n", level);
    std::exit(1);
  }
  robots_at_start = robot_count;
  thrown_count = thrown;
  if (thrown > 0) choose_throws();
  place_throws();
  save_rule_state(at_start);
}

int keys(int frame) {
  constexpr int arrows[] = {ARROW_UP, ARROW_LEFT, ARROW_DOWN, ARROW_RIGHT};
  int phase = frame % 64;
  return phase < 6 ? arrows[(frame / 64) % 4] : 0;
}

void keep_busy() {
  if (!ball.active) {
    // Everything jumps back: repaint where the pieces were and where they land.
    restore_count++;
    mark_pieces();
    RuleState reset = at_start;
    reset.board = board;  // the cells marked for repaint stay marked
    reset.mt = mt;        // and the generator runs on, so the next try plays otherwise
    reset.mt_index = mt_index;
    restore_rule_state(reset);
    mark_pieces();
    return;
  }
  // A robot hit comes back where it started, out of the discuses' way, once that spot
  // is free.
  for (int i = 0; i < robots_at_start; i++) {
    if (robots[i].active) continue;
    const Actor& home = at_start.robots[i];
    bool free = !touching(home.x, home.y, ball.x, ball.y);
    for (int j = 0; j < robot_count && free; j++)
      free = !(robots[j].active && touching(home.x, home.y, robots[j].x, robots[j].y));
    if (!free) continue;
    robots[i] = home;
    mark_for_redraw(robots[i]);
    robot_count = std::max(robot_count, i + 1);
    revive_count++;
  }
  for (int i = 0; i < thrown_count; i++) {
    if (i < discus_count && discuses[i].active) continue;
    discuses[i] = throws[i];
    mark_for_redraw(discuses[i]);
    discus_count = std::max(discus_count, i + 1);
  }
}

int restores() { return restore_count; }
int revivals() { return revive_count; }

int active_robots() {
  int n = 0;
  for (int i = 0; i < robot_count; i++) n += robots[i].active;
  return n;
}

int discuses_in_flight() {
  int n = 0;
  for (int i = 0; i < discus_count; i++) n += discuses[i].active;
  return n;
}

}  // namespace busy
