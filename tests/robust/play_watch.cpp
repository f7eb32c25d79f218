#include "play_watch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "audio/sound.h"
#include "rules/fakes.h"

// The geometry is worked out again here from pixels and cells, not through the
// game's own helpers, so a fault in those shows up as a broken property.
namespace {

constexpr int LOW = 12;    // smallest centre on either axis
constexpr int HIGH = 443;  // largest centre on either axis
// Written into every entry at or above a count: those are never to be read, and
// never to be written except by a throw onto the top.
constexpr int POISON = -9999;
constexpr Actor POISONED{POISON, POISON, POISON, POISON, POISON, 0};

void poison_free_entries() {
  for (int i = robot_count; i < MAX_ROBOTS; i++) robots[i] = POISONED;
  for (int i = discus_count; i < MAX_DISCUSES; i++) discuses[i] = POISONED;
}

int cell(int p) { return (p - 12) / 24; }
bool centred(int p) { return p % 24 == 12; }
bool vertical(int d) { return d == DIR_UP || d == DIR_DOWN; }
bool in_contact(int ax, int ay, int bx, int by) {
  return std::abs(ax - bx) <= 24 && std::abs(ay - by) <= 24;
}

bool floor_at(int column, int row) {
  return column >= 0 && column < BOARD_SIZE && row >= 0 && row < BOARD_SIZE &&
         board.cells[row * BOARD_SIZE + column] == CELL_FLOOR;
}

Point ahead(const Actor& a, int d, int n) {
  static const int dx[] = {0, -1, 0, 1};
  static const int dy[] = {-1, 0, 1, 0};
  return {a.x + dx[d] * n, a.y + dy[d] * n};
}

std::string describe(const char* what, int index, const Actor& a) {
  std::ostringstream out;
  out << what;
  if (index >= 0) out << " " << index;
  out << " at (" << a.x << ", " << a.y << ") cell (" << a.column << ", " << a.row << ") heading "
      << a.direction << " active " << a.active;
  return out.str();
}

std::string where(const Actor& a) {
  return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ")";
}

// Where a live piece may stand: even pixels, centred across its way (or on either
// axis for pieces that turn), inside the board, every cell under its sprite floor,
// and column/row kept up to date.
std::string placement(const char* what, int index, const Actor& a, bool turns) {
  std::string problem;
  if (a.direction < 0 || a.direction > 3) problem = "has no valid heading";
  else if (a.x % 2 != 0 || a.y % 2 != 0) problem = "is on an odd pixel";
  else if (turns && !centred(a.x) && !centred(a.y)) problem = "is off every cell centre line";
  else if (!turns && !centred(vertical(a.direction) ? a.x : a.y))
    problem = "is off centre across its way";
  else if (a.x < LOW || a.x > HIGH || a.y < LOW || a.y > HIGH) problem = "is outside the board";
  else if (a.column != cell(a.x) || a.row != cell(a.y)) problem = "has a stale column or row";
  else if (!floor_at(cell(a.x), cell(a.y)) || !floor_at(cell(a.x + 23), cell(a.y)) ||
           !floor_at(cell(a.x), cell(a.y + 23)) || !floor_at(cell(a.x + 23), cell(a.y + 23)))
    problem = "overlaps a wall";
  return problem.empty() ? "" : describe(what, index, a) + " " + problem;
}

// 1 + highest active index, or 0: the last entry in use is live.
std::string high_water(const char* what, const ActorTable& table, int count, int limit) {
  std::ostringstream out;
  if (count < 0 || count > limit) out << what << " count " << count << " out of range";
  else if (count > 0 && !table[count - 1].active)
    out << what << " count " << count << " ends on an inactive entry";
  return out.str();
}

}  // namespace

void PlayWatch::begin_level() { fresh_ = true; }

PlayWatch::State PlayWatch::now() const {
  return State{ball, robots, robot_count, discuses, discus_count, fake::sounds.size()};
}

std::string PlayWatch::check_state() const {
  std::string problem = high_water("robot", robots, robot_count, MAX_ROBOTS);
  if (problem.empty()) problem = high_water("discus", discuses, discus_count, MAX_DISCUSES);
  if (!problem.empty()) return problem;
  if (ball.active && !(problem = placement("ball", -1, ball, true)).empty()) return problem;
  for (int i = 0; i < robot_count; i++) {
    if (!robots[i].active) continue;
    if (!(problem = placement("robot", i, robots[i], true)).empty()) return problem;
    for (int j = i + 1; j < robot_count; j++)
      if (robots[j].active && in_contact(robots[i].x, robots[i].y, robots[j].x, robots[j].y))
        return describe("robot", i, robots[i]) + " touches " + describe("robot", j, robots[j]);
  }
  for (int i = 0; i < discus_count; i++)
    if (discuses[i].active && !(problem = placement("discus", i, discuses[i], false)).empty())
      return problem;
  return "";
}

// What one frame may change: the ball rolls 2 pixels unless a robot stops it for good;
// robots step 0 or 2 pixels; a discus flies 4 or ends; pieces only end through
// contact; one discus at most is thrown, on top of the table.
std::string PlayWatch::check_frame() const {
  const State& was = previous_;
  std::ostringstream out;

  if (was.ball.active) {
    int moved = std::abs(ball.x - was.ball.x) + std::abs(ball.y - was.ball.y);
    if (ball.active && (moved != 2 || (ball.x != was.ball.x && ball.y != was.ball.y)))
      return describe("ball", -1, ball) + " did not roll 2 pixels from " + where(was.ball);
    if (!ball.active) {
      if (moved != 0) return describe("ball", -1, ball) + " moved in the frame it was destroyed";
      // The steering's only contact test: 2 pixels ahead in a way the maze leaves open,
      // against the robots where the previous frame left them.
      bool contact = false;
      for (int d = 0; d < 4 && !contact; d++) {
        if (!centred(vertical(d) ? was.ball.x : was.ball.y)) continue;
        Point p = ahead(was.ball, d, 2);
        if (p.x < LOW || p.x > HIGH || p.y < LOW || p.y > HIGH) continue;
        int column = cell(d == DIR_RIGHT ? p.x + 23 : p.x);
        int row = cell(d == DIR_DOWN ? p.y + 23 : p.y);
        if (!floor_at(column, row)) continue;
        for (int i = 0; i < was.robot_count && !contact; i++)
          contact = was.robots[i].active && in_contact(p.x, p.y, was.robots[i].x, was.robots[i].y);
      }
      if (!contact) return describe("ball", -1, was.ball) + " was destroyed with no robot in reach";
    }
  } else if (ball.active) {
    return "the ball came back";
  }

  if (robot_count > was.robot_count) return "robot count grew during a level";
  int robots_ended = 0;
  for (int i = 0; i < was.robot_count; i++) {
    const Actor& r = robots[i];
    const Actor& before = was.robots[i];
    if (!before.active) {
      if (i < robot_count && r.active) return describe("robot", i, r) + " came back";
      continue;
    }
    int moved = std::abs(r.x - before.x) + std::abs(r.y - before.y);
    if (moved != 0 && (moved != 2 || (r.x != before.x && r.y != before.y)))
      return describe("robot", i, r) + " jumped from " + where(before);
    if (r.active) continue;
    robots_ended++;
    // Hit by a throw onto it (it had not stepped yet) or by a discus's next position,
    // the discus ending where it was (the robot may have stepped first).
    Point throw_at = ahead(ball, ball.direction, 24);
    bool hit = ball.active && in_contact(throw_at.x, throw_at.y, before.x, before.y);
    for (int j = 0; j <= was.discus_count && j < MAX_DISCUSES && !hit; j++) {
      const Actor& d = discuses[j];
      bool flying = j < was.discus_count ? was.discuses[j].active != 0 : d.x != POISON;
      Point next = ahead(d, d.direction, 4);
      hit = flying && !d.active && in_contact(next.x, next.y, r.x, r.y);
    }
    if (!hit) return describe("robot", i, r) + " was destroyed with no discus in reach";
  }

  // Holes below the old top stay holes; the old top entry is where a throw lands;
  // nothing above it is written.
  int thrown = 0;
  for (int j = 0; j < MAX_DISCUSES; j++) {
    const Actor& d = discuses[j];
    bool lives = j < discus_count && d.active;
    if (j > was.discus_count) {
      if (d.x != POISON)
        return describe("discus", j, d) + " was written above the top of the table";
      continue;
    }
    if (j == was.discus_count) {
      if (d.x == POISON) continue;
      thrown++;
      // Thrown from the ball's new place 24 pixels ahead, and 4 more unless it ended at once.
      Point at = ahead(ball, ball.direction, lives ? 28 : 24);
      if (d.direction != ball.direction || d.x != at.x || d.y != at.y)
        return describe("discus", j, d) + " was not thrown straight ahead of " +
               describe("the ball", -1, ball);
      continue;
    }
    const Actor& before = was.discuses[j];
    if (!before.active) {
      if (d.active) return describe("discus", j, d) + " came back";
      continue;
    }
    if (d.direction != before.direction) return describe("discus", j, d) + " changed its heading";
    Point next = ahead(before, before.direction, 4);
    bool flew = d.x == next.x && d.y == next.y;
    bool stayed = d.x == before.x && d.y == before.y;
    if (lives ? !flew : (d.active || !stayed))
      return describe("discus", j, d) + " did not fly 4 pixels or end in place";
  }

  int robot_sounds = 0, discus_sounds = 0;
  for (std::size_t k = was.sounds; k < fake::sounds.size(); k++) {
    robot_sounds += fake::sounds[k] == SOUND_ROBOT;
    discus_sounds += fake::sounds[k] == SOUND_DISCUS;
  }
  if (robot_sounds != robots_ended) {
    out << robots_ended << " robots destroyed but " << robot_sounds << " robot sounds";
    return out.str();
  }
  if (discus_sounds != thrown) {
    out << thrown << " discuses thrown but " << discus_sounds << " discus sounds";
    return out.str();
  }
  return "";
}

std::string PlayWatch::check() {
  std::string problem = check_state();
  if (problem.empty() && fresh_ && discus_count != 0)
    problem = "a level starts with discuses in flight";
  if (problem.empty() && !fresh_) problem = check_frame();
  if (!fresh_) frames_++;
  if (discus_count > max_discus_count_) max_discus_count_ = discus_count;
  if (robot_count > max_robot_count_) max_robot_count_ = robot_count;
  fresh_ = false;
  poison_free_entries();
  previous_ = now();
  return problem;
}

std::string PlayWatch::finish(int result, int last_poll) {
  std::ostringstream out;
  if (last_poll < 0) {
    const State& was = previous_;
    bool same = std::memcmp(&ball, &was.ball, sizeof ball) == 0 && robot_count == was.robot_count &&
                discus_count == was.discus_count && fake::sounds.size() == was.sounds &&
                std::memcmp(robots.data(), was.robots.data(), sizeof robots) == 0 &&
                std::memcmp(discuses.data(), was.discuses.data(), sizeof discuses) == 0;
    if (!same) return "pieces changed in the frame that Escape ended";
    if (result != -1) out << "Escape gave result " << result;
    return out.str();
  }
  std::string problem = check();
  if (!problem.empty()) return problem;
  bool won = result > 0;
  if (won && (!ball.active || robot_count != 0))
    out << "result " << result << " is a win, but the ball is " << (ball.active ? "alive" : "gone")
        << " and " << robot_count << " robots are counted";
  else if (!won && result != -1 && result != 0)
    out << "result " << result << " is no level outcome";
  return out.str();
}
