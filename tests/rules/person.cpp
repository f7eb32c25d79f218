#include "person.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "fakes.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "input/keyboard.h"

namespace {

constexpr int STEP[4] = {-BOARD_SIZE, -1, BOARD_SIZE, 1};  // cell index
constexpr int FAR = 1 << 20;

// What the screen showed once `frame` frames had run.
struct Sight {
  int frame;
  Actor ball;
  std::vector<Actor> robots;  // the active ones
};

bool open_from(int cell, Direction d) { return board.cells[cell + STEP[d]] != CELL_WALL; }

int ways_on(int cell, Direction from) {
  int n = 0;
  for (Direction d = 0; d < 4; d++) n += d != opposite(from) && open_from(cell, d);
  return n;
}

// Where a piece's centre stands, as a cell: a piece between two centres counts as in the
// one it is heading for.
int cell_ahead(const Actor& a) {
  // cell_of gives the lower of the two cells a piece between centres straddles.
  int column = cell_of(a.x), row = cell_of(a.y);
  if (a.x % CELL_SIZE != 12 && a.direction == DIR_RIGHT) column++;
  if (a.y % CELL_SIZE != 12 && a.direction == DIR_DOWN) row++;
  return row * BOARD_SIZE + column;
}

// Corridor cells from a cell to every other.
std::array<int, BOARD_CELLS> cells_from(int start) {
  std::array<int, BOARD_CELLS> dist;
  dist.fill(FAR);
  std::array<int, BOARD_CELLS> queue;
  int head = 0, tail = 0;
  dist[start] = 0;
  queue[tail++] = start;
  while (head < tail) {
    int c = queue[head++];
    for (int s : STEP) {
      if (board.cells[c + s] == CELL_WALL || dist[c + s] != FAR) continue;
      dist[c + s] = dist[c] + 1;
      queue[tail++] = c + s;
    }
  }
  return dist;
}

// Pixels from a piece to the centre of the cell it is on or heading for.
int to_ahead(const Actor& a) {
  int off = (a.x - 12) % CELL_SIZE + (a.y - 12) % CELL_SIZE;
  if (off == 0) return 0;
  return a.direction == DIR_RIGHT || a.direction == DIR_DOWN ? CELL_SIZE - off : off;
}

// The soonest frame (from the sight) a robot could be touching a ball on each cell centre,
// any robot taking any open way at 2 pixels a frame.
std::array<int, BOARD_CELLS> robot_times(const Sight& sight) {
  std::array<int, BOARD_CELLS> soonest;
  soonest.fill(FAR);
  for (const Actor& r : sight.robots) {
    std::array<int, BOARD_CELLS> dist = cells_from(cell_ahead(r));
    int first = to_ahead(r);
    for (int c = 0; c < BOARD_CELLS; c++)
      if (dist[c] != FAR)
        soonest[c] = std::min(soonest[c], std::max(0, first + dist[c] * CELL_SIZE - CELL_SIZE) / 2);
  }
  return soonest;
}

// Follows the corridor from `cell`, the ball leaving it going `d` with `pixels` already
// rolled, to the next cell where it has a choice; keeps the pixels rolled and the least
// slack (robot time less ball time, in frames) on the way.
struct Leg {
  int cell;
  Direction arrived;
  int pixels;
  int slack;
};

Leg follow(int cell, Direction d, int pixels, const std::array<int, BOARD_CELLS>& robots) {
  Leg leg{cell, d, pixels, FAR};
  for (int guard = 0; guard < BOARD_CELLS; guard++) {
    leg.cell += STEP[leg.arrived];
    leg.pixels += CELL_SIZE;
    leg.slack = std::min(leg.slack, robots[leg.cell] - leg.pixels / 2);
    if (ways_on(leg.cell, leg.arrived) != 1) break;
    for (Direction w = 0; w < 4; w++)
      if (w != opposite(leg.arrived) && open_from(leg.cell, w)) {
        leg.arrived = w;
        break;
      }
  }
  return leg;
}

// Cells from the ball's cell, straight along d, to the first robot in line; 0 if none.
int robot_in_line(int cell, Direction d, const Sight& sight) {
  for (int cells = 1; cells < BOARD_SIZE; cells++) {
    cell += STEP[d];
    if (board.cells[cell] == CELL_WALL) return 0;
    for (const Actor& r : sight.robots)
      if (cell_ahead(r) == cell) return cells;
  }
  return 0;
}

struct Person {
  std::mt19937 own;
  int reaction;
  int delay;         // this look's reaction
  int decided = -1;  // the junction last decided for
  Direction decided_way = 0;
  int holding = 0;  // frames left of the arrow held
  int flags = 0;
  std::vector<Sight> seen;
  int looked_from = -1;  // the picture of the last look, and the reaction it took
  int looked_back = 0;

  // The way to take at the junction ahead of the ball as last seen, or -1 for nothing new.
  int look(int frame) {
    auto it = std::upper_bound(seen.begin(), seen.end(), frame - delay,
                               [](int f, const Sight& s) { return f < s.frame; });
    if (it == seen.begin()) return -1;
    const Sight& sight = *(it - 1);
    looked_from = sight.frame;
    looked_back = delay;
    const Actor& ball = sight.ball;
    if (!ball.active) return -1;
    bool centred = ball.x % CELL_SIZE == 12 && ball.y % CELL_SIZE == 12;
    int here = cell_ahead(ball);
    std::array<int, BOARD_CELLS> robots = robot_times(sight);
    // The ball as seen is `delay` frames behind the ball as it is: the choice to make is at
    // the first junction the ball has not reached yet, taking the ways chosen before it.
    Leg ahead{here, ball.direction, 0, FAR};
    if (!centred)
      ahead =
          follow(here - STEP[ball.direction], ball.direction, to_ahead(ball) - CELL_SIZE, robots);
    for (int guard = 0; guard < BOARD_CELLS; guard++) {
      int open = ways_on(ahead.cell, ahead.arrived);
      if (open >= 2 && ahead.pixels > 2 * delay) break;
      Direction on = opposite(ahead.arrived);  // a dead end
      if (open >= 2 && ahead.cell == decided) {
        on = decided_way;
      } else if (open >= 1) {
        on = open_from(ahead.cell, ahead.arrived) ? ahead.arrived : -1;
        for (Direction w : {DIR_UP, DIR_LEFT, DIR_RIGHT, DIR_DOWN})
          if (on < 0 && w != opposite(ahead.arrived) && open_from(ahead.cell, w)) on = w;
      }
      ahead = follow(ahead.cell, on, ahead.pixels, robots);
    }
    if (ahead.cell == decided) return -1;
    delay = reaction + static_cast<int>(own() % (PERSON_REACTION_JITTER + 1));

    std::array<Direction, 4> ways{};
    std::array<int, 4> slack{}, hunt{}, shoot{};
    int n = 0;
    for (Direction d = 0; d < 4; d++) {
      if (d == opposite(ahead.arrived) || !open_from(ahead.cell, d)) continue;
      Leg next = follow(ahead.cell, d, ahead.pixels, robots);
      int best = FAR;  // the safest way on from the second junction, one cell in
      int worst = std::min(ahead.slack, next.slack);
      for (Direction e = 0; e < 4; e++) {
        if (e == opposite(next.arrived) || !open_from(next.cell, e)) continue;
        int c = next.cell + STEP[e];
        int s = robots[c] - (next.pixels + CELL_SIZE) / 2;
        best = best == FAR ? s : std::max(best, s);
      }
      ways[n] = d;
      slack[n] = std::min(worst, best);
      int in_line = robot_in_line(ahead.cell, d, sight);
      shoot[n] = d != ahead.arrived && in_line > 1 ? in_line : FAR;
      hunt[n] = FAR;
      std::array<int, BOARD_CELLS> onward = cells_from(next.cell);
      for (const Actor& r : sight.robots) hunt[n] = std::min(hunt[n], onward[cell_ahead(r)]);
      n++;
    }
    if (n == 0) return -1;
    decided = ahead.cell;
    if (static_cast<int>(own() % 100) < PERSON_MISTAKE_PERCENT)
      return decided_way = ways[own() % n];
    int pick = -1;
    for (int i = 0; i < n; i++) {
      if (slack[i] < PERSON_SAFE_FRAMES) continue;
      if (pick < 0 || shoot[i] < shoot[pick] || (shoot[i] == shoot[pick] && hunt[i] < hunt[pick]))
        pick = i;
    }
    if (pick < 0)  // nothing safe: the way a robot would take longest to reach
      for (int i = 0; i < n; i++)
        if (pick < 0 || slack[i] > slack[pick]) pick = i;
    return decided_way = ways[pick];
  }
};

}  // namespace

Solution play_person(int level, std::uint32_t seed, int reaction, PersonWatch* watch) {
  Person person{
      std::mt19937(level * 1000003u ^ seed * 2654435761u), reaction, reaction, -1, 0, 0, 0, {}};
  Solution play;
  fake::reset();
  mt_seed(seed);
  level_number = level;
  lives = START_LIVES;
  int frame = 0, drawn = -1;
  std::vector<KeyRun> keys;
  fake::poll = [&] {
    if (fake::boards_drawn != drawn) {  // it sees only what the screen shows
      drawn = fake::boards_drawn;
      Sight sight{frame, ball, {}};
      for (int i = 0; i < robot_count; i++)
        if (robots[i].active) sight.robots.push_back(robots[i]);
      person.seen.push_back(std::move(sight));
      if (frame == 0) play.robots = static_cast<int>(person.seen.back().robots.size());
    }
    frame++;
    if (watch != nullptr && watch->stall_every > 0 && frame % watch->stall_every == 0)
      fake::now += watch->stall_ms;
    if (person.holding > 0) {
      person.holding--;
    } else {
      person.flags = 0;
      int way = person.look(frame);
      if (way >= 0) {
        person.flags = ARROW_OF[way];
        person.holding = PERSON_HOLD_MIN - 1 +
                         static_cast<int>(person.own() % (PERSON_HOLD_MAX - PERSON_HOLD_MIN + 1));
        if (watch != nullptr)
          watch->choices.push_back(
              {frame, person.looked_from, person.looked_back, person.holding + 1});
      }
    }
    if (!keys.empty() && keys.back().flags == person.flags) keys.back().frames++;
    else keys.push_back({person.flags, 1});
    return person.flags;
  };
  int result = play_level();
  play.won = result > 0;
  play.seconds_left = play.won ? result : 0;
  play.frames = frame;
  for (int i = 0; i < robot_count; i++) play.robots_left += robots[i].active;
  play.keys = keys;
  if (watch != nullptr) watch->drawn = fake::polls_drawn;
  fake::reset();
  return play;
}
