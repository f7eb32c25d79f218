#include "input/pacing.h"

#include "game/seams.h"

std::uint32_t frame_deadline = 0;

void reset_frame_deadline() { frame_deadline = ticks_ms() + FRAME_MS; }

// A signed difference, so a wrap of the tick counter changes nothing.
int frame_time_left() { return static_cast<int>(frame_deadline - ticks_ms()); }

extern "C" int wait_frame() {
  int left = frame_time_left();
  if (left < 0) {
    reset_frame_deadline();
    return (8 - left) / 16;  // whole frames late, half a frame or more counting as one
  }
  if (left > 20)  // only when the clock went backwards
    sleep_ms(static_cast<std::uint32_t>(left));
  for (left = frame_time_left(); left > 0; left = frame_time_left()) while_waiting(left);
  reset_frame_deadline();
  return 0;
}
