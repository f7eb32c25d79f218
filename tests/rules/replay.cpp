#include "replay.h"

#include <sstream>

#include "fakes.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "input/keyboard.h"

namespace {

struct Fnv {
  std::uint64_t hash = 1469598103934665603ull;
  void add(std::int32_t value) {
    for (int i = 0; i < 4; i++) {
      hash ^= static_cast<std::uint8_t>(value >> (8 * i));
      hash *= 1099511628211ull;
    }
  }
  void add(const Actor& a) {
    for (std::int32_t v : {a.column, a.row, a.x, a.y, a.direction, a.active}) add(v);
  }
};

void add_pieces(Fnv& fnv) {
  fnv.add(ball);
  fnv.add(robot_count);
  for (int i = 0; i < robot_count; i++) fnv.add(robots[i]);
  fnv.add(discus_count);
  for (int i = 0; i < discus_count; i++) fnv.add(discuses[i]);
}

struct Arrow {
  char letter;
  int flag;
};
constexpr Arrow arrows[] = {{'L', ARROW_LEFT}, {'R', ARROW_RIGHT}, {'U', ARROW_UP}, {'D', ARROW_DOWN}};

}  // namespace

Replay replay_level(int level, std::uint32_t seed, const std::vector<KeyRun>& keys, int lives_at_start) {
  fake::reset();
  mt_seed(seed);
  level_number = level;
  lives = lives_at_start;
  Fnv fnv;
  size_t run = 0;
  int used = 0, frames = 0;
  fake::poll = [&] {
    if (frames > 0) add_pieces(fnv);
    frames++;
    while (run < keys.size() && used == keys[run].frames) {
      run++;
      used = 0;
    }
    if (run == keys.size()) return 0;
    used++;
    return keys[run].flags;
  };
  Replay replay;
  replay.result = play_level();
  add_pieces(fnv);
  replay.frames = frames;
  replay.robots_left = 0;
  for (int i = 0; i < robot_count; i++) replay.robots_left += robots[i].active;
  replay.ball_alive = ball.active != 0;
  replay.digest = fnv.hash;
  return replay;
}

std::vector<KeyRun> parse_keys(const std::string& script) {
  std::vector<KeyRun> keys;
  std::istringstream in(script);
  std::string word;
  while (in >> word) {
    size_t digits = word.find_first_of("0123456789");
    int flags = 0;
    for (char c : word.substr(0, digits)) {
      if (c == 'E') flags = -1;
      for (const Arrow& a : arrows)
        if (a.letter == c) flags |= a.flag;
    }
    keys.push_back({flags, std::stoi(word.substr(digits))});
  }
  return keys;
}

std::string format_keys(const std::vector<KeyRun>& keys) {
  std::string out;
  for (const KeyRun& k : keys) {
    if (!out.empty()) out += ' ';
    if (k.flags < 0) out += 'E';
    else if (k.flags == 0) out += '.';
    for (const Arrow& a : arrows)
      if (k.flags > 0 && (k.flags & a.flag)) out += a.letter;
    out += std::to_string(k.frames);
  }
  return out;
}
