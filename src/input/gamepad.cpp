/*
 * Turns one pad's state into key bits: at most one stick arrow, OR-ed with the held buttons' keys.
 */
#include "input/gamepad.h"

#include <cstdlib>

namespace {
int stick_key(int x, int y) {
  int ax = std::abs(x), ay = std::abs(y);
  if (ax <= PAD_DEAD_ZONE && ay <= PAD_DEAD_ZONE) return 0;
  // A tie goes to the vertical: (20000, 20000) gives PAD_DOWN.
  if (ax > ay) return x > 0 ? PAD_RIGHT : PAD_LEFT;
  return y > 0 ? PAD_DOWN : PAD_UP;
}
}  // namespace

int pad_keys(const PadState& pad) {
  int keys = stick_key(pad.x, pad.y);
  for (const PadButton& b : PAD_BUTTONS)
    if (pad.buttons & (1u << b.button)) keys |= b.key;
  return keys;
}
