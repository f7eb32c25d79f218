// The millisecond clock of a scripted run: it moves only when the game reads it or sleeps,
// so a level takes the same frames on any machine. The rule tests, the screen tests, the
// browser tests' scripted run and the benchmarks' stand-ins all tell time with it.
#pragma once
#include <cstdint>

namespace scripted_clock {
inline std::uint32_t now = 0;            // the clock, in milliseconds
inline std::uint32_t step_per_read = 1;  // how far it moves at every read

inline std::uint32_t read() {
  std::uint32_t t = now;
  now += step_per_read;
  return t;
}
inline void sleep(std::uint32_t ms) { now += ms; }
inline void reset() {
  now = 0;
  step_per_read = 1;
}
}  // namespace scripted_clock
