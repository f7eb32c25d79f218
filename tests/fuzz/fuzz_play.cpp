// libFuzzer target: the input is a seed, a level and a key script; the rules play it
// with the scripted clock and PlayWatch checks every frame. Any broken property, and
// any fatal error in play (such as "Too many discuses"), aborts with the reason.
//
//   build-asan/tests/rules_fuzz -max_len=256 corpus/
//
// Input: 4 bytes of random seed, 1 byte of level (1 to 70), then one byte per key run:
// the low four bits are the arrows held, the high four bits twice the frames held, less
// one. When the script runs out the player presses Escape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "robust/play_watch.h"
#include "rules/fakes.h"

namespace {
[[noreturn]] void broken(const std::string& what, std::uint32_t seed, int level, long frame) {
  std::fprintf(stderr, "seed %u, level %d, frame %ld: %s\n", seed, level, frame, what.c_str());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint32_t seed =
      data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  const int level = 1 + data[4] % 70;
  std::size_t next = 5;
  int flags = 0, left = 0, last_poll = 0;
  long frame = 0;
  PlayWatch watch;

  fake::reset();
  mt_seed(seed);
  level_number = level;
  lives = 9;
  watch.begin_level();
  fake::poll = [&] {
    std::string problem = watch.check();
    if (!problem.empty()) broken(problem, seed, level, frame);
    frame++;
    if (left == 0) {
      if (next == size) return last_poll = -1;
      flags = data[next] & 0x0F;
      left = 1 + 2 * (data[next] >> 4);
      next++;
    }
    left--;
    return last_poll = flags;
  };
  int result = 0;
  try {
    result = play_level();
  } catch (const FatalError& error) {
    broken(std::string("fatal error in play: ") + error.what(), seed, level, frame);
  }
  std::string problem = watch.finish(result, last_poll);
  if (!problem.empty()) broken(problem, seed, level, frame);
  return 0;
}
