// Can real play fill the 255-entry discus table ("Too many discuses")?
//
// discus_count is 1 + the highest active index and a throw lands at discus_count, so
// reaching 255 needs 255 throws in one level, each made while the discus thrown just
// before it (the one on top) still flies. The ball throws only when it turns, and it
// turns only at a cell centre, one every 12 frames; a discus flies until a wall or a
// robot. Robots only ever end discuses sooner, stop a throw or end the ball, so the
// robot-free maze gives an upper bound. A level lasts 60 s of 16 ms frames; a pause adds
// none, and the time spent writing screenshots is made up by extra frames only at one
// frame per 16 ms of writing.
//
// The model below searches every way the ball can be steered through each real map,
// robot-free, for the highest discus_count a level's frames allow; its best play is then
// replayed through the real rules twice: robot-free (the model must agree with the
// rules at every cell centre) and on the real levels with their robots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "input/keyboard.h"
#include "input/pacing.h"
#include "robust/play_watch.h"
#include "rules/fakes.h"

namespace {

constexpr int FRAMES_PER_CELL = CELL_SIZE / 2;  // the ball rolls 2 pixels a frame
constexpr int dx[] = {0, -1, 0, 1};
constexpr int dy[] = {-1, 0, 1, 0};
constexpr int arrow_for[] = {ARROW_UP, ARROW_LEFT, ARROW_DOWN, ARROW_RIGHT};

bool open_cell(int column, int row) {
  return column >= 0 && column < BOARD_SIZE && row >= 0 && row < BOARD_SIZE &&
         board.cells[row * BOARD_SIZE + column] == CELL_FLOOR;
}

// A discus thrown from a cell centre flies 4 pixels a frame from 26 pixels ahead until
// its leading edge would enter a wall: with k floor cells straight ahead of the turn, it
// makes 6k - 7 steps, and it is still in the table at a throw m cells later when
// 12m <= 6k - 7.
int steps_of_flight(int column, int row, int d) {
  int k = 0;
  while (open_cell(column + (k + 1) * dx[d], row + (k + 1) * dy[d])) k++;
  return 6 * k - 7;
}

// At a cell centre: the discuses still in the table, each as the frames of flight it
// has left and how far below the top entry it sits.
struct Flight {
  int frames_left;
  int below_top;
  auto operator<=>(const Flight&) const = default;
};

struct Key {
  int column, row, direction;
  std::vector<Flight> flights;
  auto operator<=>(const Key&) const = default;
};

struct Node {
  int count;   // discus_count at this cell centre
  int parent;  // node of the step before
  int turn;    // direction taken from the parent's centre
};

struct Search {
  int best = 0;        // highest discus_count reached
  int best_step = -1;  // the centre from which the throw that reached it was made
  int best_node = -1;
  int best_turn = -1;
  int first_full = -1;  // the first centre visit at which a throw would find 255 entries
  std::vector<std::vector<Node>> steps;
  std::vector<int> keys_to_best;    // the ball's direction to ask for at every centre
  std::vector<int> counts_to_best;  // discus_count the model expects at every centre on it
};

// Every way to steer the ball for visits cell centres (the ball may take any open way but
// back, and back only at a dead end), keeping per state the highest count.
Search search(int visits) {
  Search s;
  std::map<Key, int> layer;
  s.steps.push_back({Node{0, -1, -1}});
  layer[Key{ball.column, ball.row, ball.direction, {}}] = 0;
  for (int step = 0; step < visits && s.first_full < 0; step++) {
    std::map<Key, int> next;
    std::vector<Node> nodes;
    for (const auto& [key, index] : layer) {
      const Node& node = s.steps[step][index];
      std::vector<int> ways;
      for (int d = 0; d < 4; d++)
        if (d != (key.direction + 2) % 4 && open_cell(key.column + dx[d], key.row + dy[d]))
          ways.push_back(d);
      if (ways.empty()) ways.push_back((key.direction + 2) % 4);
      for (int d : ways) {
        std::vector<Flight> flights = key.flights;
        int count = node.count;
        if (d != key.direction && open_cell(key.column + 2 * dx[d], key.row + 2 * dy[d])) {
          if (count == MAX_DISCUSES && s.first_full < 0) s.first_full = step;
          for (Flight& f : flights) f.below_top++;
          flights.push_back({steps_of_flight(key.column, key.row, d), 0});
          count++;
          if (count > s.best) {
            s.best = count;
            s.best_step = step;
            s.best_node = index;
            s.best_turn = d;
          }
        }
        std::vector<Flight> still;
        for (const Flight& f : flights)
          if (f.frames_left >= FRAMES_PER_CELL)
            still.push_back({f.frames_left - FRAMES_PER_CELL, f.below_top});
        int top =
            still.empty() ? 0 : std::min_element(still.begin(), still.end(), [](auto& a, auto& b) {
                                  return a.below_top < b.below_top;
                                })->below_top;
        for (Flight& f : still) f.below_top -= top;
        std::sort(still.begin(), still.end());
        int count_after = still.empty() ? 0 : count - top;
        Key to{key.column + dx[d], key.row + dy[d], d, still};
        auto found = next.find(to);
        if (found == next.end()) {
          next[to] = static_cast<int>(nodes.size());
          nodes.push_back({count_after, index, d});
        } else if (nodes[found->second].count < count_after) {
          nodes[found->second] = {count_after, index, d};
        }
      }
    }
    s.steps.push_back(std::move(nodes));
    layer = std::move(next);
  }
  // The way to the best throw: the turns from the start, then the turn that threw it.
  std::vector<int> turns{s.best_turn};
  std::vector<int> counts;
  for (int step = s.best_step, node = s.best_node; step >= 0; step--) {
    counts.push_back(s.steps[step][node].count);
    if (step > 0) turns.push_back(s.steps[step][node].turn);
    node = s.steps[step][node].parent;
  }
  s.keys_to_best.assign(turns.rbegin(), turns.rend());
  s.counts_to_best.assign(counts.rbegin(), counts.rend());
  return s;
}

// The model's best play as keys: at each cell centre, the arrow of the way to take.
std::function<int()> steer_along(const std::vector<int>& ways, const int& frame) {
  return [&ways, &frame] {
    if (frame % FRAMES_PER_CELL != 0) return 0;
    std::size_t centre = frame / FRAMES_PER_CELL;
    return centre < ways.size() ? arrow_for[ways[centre]] : 0;
  };
}

const int LEVEL_FRAMES = LEVEL_SECONDS * 1000 / FRAME_MS;
const int LEVEL_VISITS =
    (LEVEL_FRAMES - 1) / FRAMES_PER_CELL + 1;  // centres the ball reaches in a level

TEST(DiscusTable, NoRealPlayCanFillIt) {
  for (int map = 0; map < map_count; map++) {
    SCOPED_TRACE("map " + std::to_string(map + 1));
    level_number = map + 1;
    setup_level();
    Search in_a_level = search(LEVEL_VISITS);
    Search unlimited = search(4 * LEVEL_VISITS);
    std::cout << "[ discus table ] map " << map + 1 << ": at most discus_count " << in_a_level.best
              << " in the " << LEVEL_FRAMES << " frames of a level; ";
    if (unlimited.first_full >= 0)
      std::cout << "255 would take " << unlimited.first_full * FRAMES_PER_CELL << " frames ("
                << unlimited.first_full * FRAMES_PER_CELL * FRAME_MS / 1000 << " s)\n";
    else std::cout << "at most " << unlimited.best << " in four levels' time\n";
    // The answer: the table cannot fill in a level, so "Too many discuses" stays a
    // fatal error that play never meets.
    EXPECT_LT(in_a_level.best, MAX_DISCUSES);
    ASSERT_GT(in_a_level.best, 0) << "the model found no throw at all";

    // The model's best play through the real rules with no robot in reach (one robot is
    // parked far off the board so the level runs its full time): discus_count must be what
    // the model says at every cell centre.
    const std::vector<int>& ways = in_a_level.keys_to_best;
    int frame = 0, mismatches = 0, highest = 0;
    fake::reset();
    mt_seed(1);
    level_number = map + 1;
    lives = 9;
    std::function<int()> keys = steer_along(ways, frame);
    fake::poll = [&] {
      if (frame == 0) {
        for (int i = 0; i + 1 < robot_count; i++) robots[i].active = 0;
        robots[robot_count - 1] = Actor{cell_of(10000), cell_of(10000), 10000, 10000, DIR_UP, 1};
      }
      std::size_t centre = frame / FRAMES_PER_CELL;
      if (frame % FRAMES_PER_CELL == 0 && centre < in_a_level.counts_to_best.size() &&
          discus_count != in_a_level.counts_to_best[centre] && mismatches++ == 0)
        ADD_FAILURE() << "centre " << centre << ": discus_count " << discus_count << ", model "
                      << in_a_level.counts_to_best[centre];
      highest = std::max(highest, discus_count);
      int flags = keys();
      frame++;
      return flags;
    };
    EXPECT_EQ(play_level(), RESULT_LIFE_LOST) << "the robot-free level should run out of time";
    EXPECT_GT(frame, static_cast<int>(ways.size() - 1) * FRAMES_PER_CELL)
        << "the level ended before the play did";
    highest = std::max(highest, discus_count);
    EXPECT_EQ(highest, in_a_level.best);

    // The same keys on the real level, with its robots, first and last cycle.
    int with_robots = 0;
    for (int level : {map + 1, map + 51}) {
      for (std::uint32_t seed = 1; seed <= 5; seed++) {
        PlayWatch watch;
        std::string problem;
        fake::reset();
        mt_seed(seed);
        level_number = level;
        lives = 9;
        frame = 0;
        watch.begin_level();
        fake::poll = [&] {
          std::string found = watch.check();
          if (problem.empty()) problem = found;
          int flags = keys();
          frame++;
          return flags;
        };
        int result = play_level();
        if (problem.empty()) problem = watch.finish(result, 0);
        EXPECT_EQ(problem, "") << "level " << level << " seed " << seed;
        EXPECT_LE(watch.max_discus_count(), in_a_level.best)
            << "level " << level << " seed " << seed;
        with_robots = std::max(with_robots, watch.max_discus_count());
      }
    }
    std::cout << "[ discus table ] map " << map + 1 << " with its robots (levels " << map + 1
              << " and " << map + 51 << ", seeds 1-5), the same keys: highest discus_count "
              << with_robots << "\n";
  }
}

}  // namespace
