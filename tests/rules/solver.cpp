#include "solver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "fakes.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "game/rule_state.h"
#include "gfx/text.h"
#include "input/keyboard.h"

namespace {

// The level as play_level sets it up, and its countdown: seconds[k] is what the
// countdown shows once k frames have run (the clock moves the same whatever happens).
struct Start {
  RuleState state;
  std::vector<int> seconds;
};

Start start_of(int level, std::uint32_t seed) {
  Start start;
  fake::reset();
  mt_seed(seed);
  level_number = level;
  lives = START_LIVES;
  fake::poll = [&] {
    save_rule_state(start.state);
    return -1;
  };
  play_level();

  // Restoring the start before every frame keeps the level going until time runs out.
  fake::reset();
  auto shown = [] {
    for (auto it = fake::hud.rbegin(); it != fake::hud.rend(); ++it)
      if (it->side == HUD_RIGHT) return std::stoi(it->text);
    return LEVEL_SECONDS;
  };
  fake::poll = [&] {
    start.seconds.push_back(shown());
    restore_rule_state(start.state);
    return 0;
  };
  level_number = level;
  play_level();
  start.seconds.push_back(shown());
  fake::reset();
  return start;
}

// The turns open to the ball now: none unless it is on a cell centre; never the way back.
int options(std::array<Direction, 4>& out) {
  if (ball.x % CELL_SIZE != 12 || ball.y % CELL_SIZE != 12) return 0;
  int n = 0;
  for (Direction d = 0; d < 4; d++) {
    if (d == opposite(ball.direction)) continue;
    Point next = step_from(d, ball.x, ball.y, 2);
    if (inside_board(next.x, next.y) && !wall_ahead(d, next.x, next.y)) out[n++] = d;
  }
  return n;
}

enum class End { JUNCTION, WON, LOST };

// Why a play ended without a win, for the figures: the robot that met the ball, named by
// where it started, or the countdown.
std::string loss_cause(const Start& start, int frame) {
  std::string at = "frame " + std::to_string(frame) + ": ";
  if (ball.active) return at + "time up";
  int nearest = -1, least = 1 << 20;
  for (int i = 0; i < robot_count; i++) {
    int apart = std::max(std::abs(robots[i].x - ball.x), std::abs(robots[i].y - ball.y));
    if (robots[i].active && apart < least) {
      least = apart;
      nearest = i;
    }
  }
  if (nearest < 0) return at + "ball lost";
  const Actor& from = start.state.robots[nearest];
  return at + "robot from (" + std::to_string(from.column) + ", " + std::to_string(from.row) + ")";
}

// Keeps the play that lasted longest among those lost.
void note_loss(Solution& s, const Start& start, int frame) {
  if (s.won || frame <= s.lost_frame) return;
  s.lost_frame = frame;
  s.loss = loss_cause(start, frame);
}

// No key before frame REACTION_FRAMES: the ball rolls as it will, and on to the first
// junction where a key can still choose its way (the start rule of the maps).
End react(const Start& start, int& frame) {
  std::array<Direction, 4> open;
  for (;;) {
    if (!ball.active) return End::LOST;
    if (robot_count == 0) return start.seconds[frame] > 0 ? End::WON : End::LOST;
    if (start.seconds[frame] <= 0) return End::LOST;
    if (frame + 1 >= REACTION_FRAMES && options(open) >= 2) return End::JUNCTION;
    play_frame(0);
    frame++;
  }
}

// Presses `flags` for one frame, then rolls on until the next junction or the end.
End roll(const Start& start, int flags, int& frame) {
  play_frame(flags);
  frame++;
  std::array<Direction, 4> open;
  for (;;) {
    if (!ball.active) return End::LOST;
    if (robot_count == 0) return start.seconds[frame] > 0 ? End::WON : End::LOST;
    if (start.seconds[frame] <= 0) return End::LOST;
    if (options(open) >= 2) return End::JUNCTION;
    play_frame(0);
    frame++;
  }
}

int robots_alive() {
  int n = 0;
  for (int i = 0; i < robot_count; i++) n += robots[i].active;
  return n;
}

// Corridor steps from the ball to the nearest robot (the board is small: a plain BFS).
int distance_to_robot() {
  std::array<std::uint8_t, BOARD_CELLS> robot_at{};
  for (int i = 0; i < robot_count; i++)
    if (robots[i].active) robot_at[robots[i].row * BOARD_SIZE + robots[i].column] = 1;
  std::array<std::int16_t, BOARD_CELLS> dist;
  dist.fill(-1);
  std::array<int, BOARD_CELLS> queue;
  int head = 0, tail = 0;
  int from = ball.row * BOARD_SIZE + ball.column;
  dist[from] = 0;
  queue[tail++] = from;
  constexpr int STEP[4] = {-BOARD_SIZE, -1, BOARD_SIZE, 1};
  while (head < tail) {
    int c = queue[head++];
    if (robot_at[c]) return dist[c];
    for (int s : STEP) {
      int n = c + s;
      if (n < 0 || n >= BOARD_CELLS || board.cells[n] == CELL_WALL || dist[n] >= 0) continue;
      dist[n] = static_cast<std::int16_t>(dist[c] + 1);
      queue[tail++] = n;
    }
  }
  return BOARD_CELLS;
}

struct Decision {
  int parent;  // index in the decision list, -1 at the root
  int frame;
  int flags;
};

std::vector<KeyRun> keys_of(const std::vector<Decision>& decisions, int last) {
  std::vector<Decision> path;
  for (int i = last; i >= 0; i = decisions[i].parent) path.push_back(decisions[i]);
  std::reverse(path.begin(), path.end());
  std::vector<KeyRun> keys;
  int at = 0;
  for (const Decision& d : path) {
    if (d.flags == 0) continue;
    if (d.frame > at) keys.push_back({0, d.frame - at});
    keys.push_back({d.flags, 1});
    at = d.frame + 1;
  }
  return keys;
}

struct Node {
  std::unique_ptr<RuleState> state;
  int frame;
  int decision;  // the last decision that led here, -1 for none
  int alive;
  long score;
  std::uint64_t key;  // ball place and direction with the robots alive: states alike
};

std::uint64_t likeness_key() {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  add(static_cast<std::uint64_t>(ball.x) << 20 | static_cast<std::uint64_t>(ball.y) << 4 |
      static_cast<std::uint64_t>(ball.direction));
  for (int i = 0; i < robot_count; i++)
    add(static_cast<std::uint64_t>(robots[i].active) << 8 | static_cast<std::uint64_t>(i));
  return h;
}

}  // namespace

Solution solve_level(int level, std::uint32_t seed, int beam_width) {
  Start start = start_of(level, seed);
  restore_rule_state(start.state);
  Solution best;
  best.robots = robots_alive();
  best.robots_left = best.robots;
  int first = 0;
  End end = react(start, first);
  if (end != End::JUNCTION) {
    best.frames = first;
    best.won = end == End::WON;
    best.seconds_left = best.won ? start.seconds[first] : 0;
    if (!best.won) note_loss(best, start, first);
    best.robots_left = robots_alive();
    fake::reset();
    return best;
  }

  std::vector<Decision> decisions;
  std::vector<Node> beam;
  auto root = std::make_unique<RuleState>();
  save_rule_state(*root);
  beam.push_back({std::move(root), first, -1, best.robots, 0, 0});
  while (!beam.empty()) {
    std::vector<Node> next;
    int won_decision = -1;
    for (const Node& node : beam) {
      restore_rule_state(*node.state);
      std::array<Direction, 4> open;
      int n = options(open);
      for (int i = 0; i < n; i++) {
        restore_rule_state(*node.state);
        int frame = node.frame;
        decisions.push_back({node.decision, frame, ARROW_OF[open[i]]});
        int decision = static_cast<int>(decisions.size()) - 1;
        end = roll(start, ARROW_OF[open[i]], frame);
        best.nodes++;
        if (end == End::LOST) {
          note_loss(best, start, frame);
          continue;
        }
        if (end == End::WON) {
          if (!best.won || start.seconds[frame] > best.seconds_left ||
              (start.seconds[frame] == best.seconds_left && frame < best.frames)) {
            best.won = true;
            best.frames = frame;
            best.seconds_left = start.seconds[frame];
            best.robots_left = 0;
            won_decision = decision;
          }
          continue;
        }
        int alive = robots_alive();
        if (!best.won && alive < best.robots_left) best.robots_left = alive;
        // Kills first; then closeness to the next robot, and less time spent.
        long score = -100000L * alive - 8L * distance_to_robot() - frame / 6;
        auto state = std::make_unique<RuleState>();
        save_rule_state(*state);
        next.push_back({std::move(state), frame, decision, alive, score, likeness_key()});
      }
    }
    if (won_decision >= 0) {
      best.keys = keys_of(decisions, won_decision);
      best.loss.clear();
      break;
    }
    std::stable_sort(next.begin(), next.end(),
                     [](const Node& a, const Node& b) { return a.score > b.score; });
    beam.clear();
    std::unordered_map<std::uint64_t, int> seen;
    for (Node& node : next) {
      if (static_cast<int>(beam.size()) == beam_width) break;
      if (!seen.emplace(node.key, 1).second) continue;
      beam.push_back(std::move(node));
    }
  }
  fake::reset();
  return best;
}

namespace {

// Cells along d from the ball to the first robot in line, or 0 when a wall comes first.
int robot_in_line(Direction d) {
  int x = ball.x, y = ball.y;
  for (int cells = 1; cells < BOARD_SIZE; cells++) {
    Point next = step_from(d, x, y, CELL_SIZE);
    if (!inside_board(next.x, next.y) ||
        board.cells[cell_of(next.y) * BOARD_SIZE + cell_of(next.x)] == CELL_WALL)
      return 0;
    x = next.x;
    y = next.y;
    for (int i = 0; i < robot_count; i++)
      if (robots[i].active && touching(x, y, robots[i].x, robots[i].y)) return cells;
  }
  return 0;
}

}  // namespace

Solution play_reference(int level, std::uint32_t seed) {
  Start start = start_of(level, seed);
  restore_rule_state(start.state);
  std::mt19937 own(seed * 2654435761u + static_cast<std::uint32_t>(level));
  Solution play;
  play.robots = robots_alive();
  std::vector<Decision> decisions;
  int frame = 0;
  End end = react(start, frame);
  while (end == End::JUNCTION) {
    std::array<Direction, 4> open;
    int n = options(open);
    std::array<Direction, 4> shoot{}, safe{};
    int shoots = 0, safes = 0, nearest = BOARD_SIZE;
    for (int i = 0; i < n; i++) {
      int cells = robot_in_line(open[i]);
      // A robot one cell off is met before the discus flies.
      if (cells > 1 && open[i] != ball.direction) {
        if (cells < nearest) shoots = 0;
        if (cells <= nearest) shoot[shoots++] = open[i];
        nearest = std::min(nearest, cells);
      } else if (cells == 0 || cells > 4) {
        safe[safes++] = open[i];
      }
    }
    Direction d = shoots ? shoot[own() % shoots] : safes ? safe[own() % safes] : open[own() % n];
    decisions.push_back({static_cast<int>(decisions.size()) - 1, frame, ARROW_OF[d]});
    end = roll(start, ARROW_OF[d], frame);
  }
  play.won = end == End::WON;
  play.seconds_left = play.won ? start.seconds[frame] : 0;
  if (!play.won) note_loss(play, start, frame);
  play.frames = frame;
  play.robots_left = robots_alive();
  play.nodes = static_cast<long>(decisions.size());
  play.keys = keys_of(decisions, static_cast<int>(decisions.size()) - 1);
  fake::reset();
  return play;
}

namespace {

long count_survivors(const Start& start, const RuleState& here, int frame, int depth) {
  if (depth == 0) return 1;
  restore_rule_state(here);
  std::array<Direction, 4> open;
  int n = options(open);
  long total = 0;
  for (int i = 0; i < n; i++) {
    restore_rule_state(here);
    int at = frame;
    End end = roll(start, ARROW_OF[open[i]], at);
    if (end == End::WON) total++;
    if (end != End::JUNCTION) continue;
    auto next = std::make_unique<RuleState>();
    save_rule_state(*next);
    total += count_survivors(start, *next, at, depth - 1);
  }
  return total;
}

}  // namespace

long surviving_starts(int level, std::uint32_t seed, int decisions) {
  Start start = start_of(level, seed);
  restore_rule_state(start.state);
  int frame = 0;
  End end = react(start, frame);
  long total = end == End::WON;
  if (end == End::JUNCTION) {
    auto root = std::make_unique<RuleState>();
    save_rule_state(*root);
    total = count_survivors(start, *root, frame, decisions);
  }
  fake::reset();
  return total;
}
