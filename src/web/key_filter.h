// Which of the browser's key events reach the game. Only the game's keys are taken, and
// with any modifier (the game ignores them), except the browser's own shortcuts among
// them; the release of a key the game saw go down always reaches it, or it stays held.
#pragma once
#include <SDL.h>

#include <array>

struct KeyModifiers {
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

class KeyFilter {
 public:
  // The game's key for a browser key event ("ArrowLeft", " ", ...), or SDLK_UNKNOWN when
  // the event stays the browser's.
  SDLKey take(const char* key, bool down, KeyModifiers modifiers);
  // Whether the game holds the key down (its repeats are then the game's too).
  bool held(const char* key) const;

 private:
  std::array<bool, 8> down_{};
};
