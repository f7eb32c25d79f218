/*
 * Drives play_level through its own input polls: the callback that replay_level installs hands out
 * the scripted keys and, in the same call, hashes where the previous frame left the pieces. Board,
 * level number, lives and random state are globals, so one replay must finish before the next
 * begins. The remaining functions turn key scripts and pinned lines to and from text, and pin_play
 * joins the two halves.
 */
#include "replay.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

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
    // Shifting takes the low byte first whatever the machine's byte order: 258 goes in as 2, 1, 0,
    // 0.
    for (int i = 0; i < 4; i++) {
      hash ^= static_cast<std::uint8_t>(value >> (8 * i));
      hash *= 1099511628211ull;
    }
  }
  void add(const Actor& a) {
    for (std::int32_t v : {a.column, a.row, a.x, a.y, a.direction, a.active}) add(v);
  }
};

// Inactive pieces are hashed too. Changing the fields or their order changes the pinned digests.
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
constexpr Arrow arrows[] = {
    {'L', ARROW_LEFT}, {'R', ARROW_RIGHT}, {'U', ARROW_UP}, {'D', ARROW_DOWN}};

}  // namespace

Replay replay_level(int level, std::uint32_t seed, const std::vector<KeyRun>& keys,
                    int lives_at_start, int stop_after) {
  fake::reset();
  mt_seed(seed);
  level_number = level;
  lives = lives_at_start;
  Fnv fnv;
  Replay replay;
  size_t run = 0;
  int used = 0, frames = 0;
  fake::poll = [&] {
    // No frame has run at the first poll, so there is nothing to hash. The 61st poll finds frames
    // at 60 and stores the first checkpoint.
    if (frames > 0) {
      add_pieces(fnv);
      if (frames % REPLAY_CHECKPOINT_FRAMES == 0) replay.checkpoints.push_back(fnv.hash);
    }
    // The default -1 never matches, as frames counts up from 0. This Escape poll is not counted as
    // a frame.
    if (frames == stop_after) return -1;
    frames++;
    // A loop rather than an if, so that runs of 0 frames are stepped over.
    while (run < keys.size() && used == keys[run].frames) {
      run++;
      used = 0;
    }
    if (run == keys.size()) return 0;
    used++;
    return keys[run].flags;
  };
  replay.result = play_level();
  // No poll follows the final frame, so its pieces are hashed here.
  add_pieces(fnv);
  replay.frames = frames;
  replay.robots_left = 0;
  for (int i = 0; i < robot_count; i++) replay.robots_left += robots[i].active;
  replay.ball_alive = ball.active != 0;
  replay.digest = fnv.hash;
  return replay;
}

std::string describe_pieces() {
  auto piece = [](const char* name, int index, const Actor& a) {
    char line[160];
    std::snprintf(line, sizeof line, "  %s %d: cell (%d, %d), centre (%d, %d), direction %d, %s\n",
                  name, index, a.column, a.row, a.x, a.y, a.direction,
                  a.active ? "active" : "gone");
    return std::string(line);
  };
  std::string out = piece("ball", 0, ball);
  for (int i = 0; i < robot_count; i++) out += piece("robot", i, robots[i]);
  for (int i = 0; i < discus_count; i++) out += piece("discus", i, discuses[i]);
  return out;
}

bool parse_pinned(const std::string& line, PinnedPlay& play) {
  std::string text = line.substr(0, line.find('#'));
  if (text.find_first_not_of(" \t\r") == std::string::npos) return false;
  size_t bar = text.find('|');
  std::istringstream head(text.substr(0, bar));
  play = PinnedPlay{};
  if (!(head >> play.level >> play.seed >> play.result >> play.frames >> play.digest))
    throw std::invalid_argument("pinned play needs level seed result frames digest: " + line);
  // format_pinned puts a space before the bar, which must not end up in the keys.
  std::getline(head >> std::ws, play.keys);
  while (!play.keys.empty() && play.keys.back() == ' ') play.keys.pop_back();
  if (bar != std::string::npos) {
    std::istringstream tail(text.substr(bar + 1));
    std::uint64_t value;
    while (tail >> value) play.checkpoints.push_back(value);
    // Reading also stops at a word that is no number, without reaching the end: "12 x" stores 12,
    // then throws.
    if (!tail.eof()) throw std::invalid_argument("pinned play has a bad checkpoint: " + line);
  }
  return true;
}

std::string format_pinned(const PinnedPlay& p) {
  std::string out = std::to_string(p.level) + ' ' + std::to_string(p.seed) + ' ' +
                    std::to_string(p.result) + ' ' + std::to_string(p.frames) + ' ' +
                    std::to_string(p.digest) + (p.keys.empty() ? "" : " " + p.keys) + " |";
  for (std::uint64_t c : p.checkpoints) out += ' ' + std::to_string(c);
  return out;
}

PinnedPlay pin_play(int level, std::uint32_t seed, const std::string& keys) {
  std::vector<KeyRun> runs = parse_keys(keys);
  Replay r = replay_level(level, seed, runs);
  // Keys are rewritten from the parsed runs, so "RL5" is pinned as "LR5".
  return {level, seed, r.result, r.frames, r.digest, format_keys(runs), r.checkpoints};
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
    // A word without digits makes substr throw out_of_range.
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
    // Escape's -1 has every bit set, so without the > 0 test it would print all four letters too.
    for (const Arrow& a : arrows)
      if (k.flags > 0 && (k.flags & a.flag)) out += a.letter;
    out += std::to_string(k.frames);
  }
  return out;
}

// For ".12 L3" the idle run moves the count from 1 to 13, the answer.
int first_key_frame(const std::vector<KeyRun>& keys) {
  int frame = 1;
  for (const KeyRun& k : keys) {
    if (k.flags != 0 && k.frames > 0) return frame;
    frame += k.frames;
  }
  return 0;
}
